// Switches the process to a German numeric locale (decimal comma) for one test, if installed.
#pragma once

#include <clocale>
#include <locale>
#include <string>

namespace driver_test {

class GermanNumericLocale {
public:
    GermanNumericLocale() {
        const char* old = std::setlocale(LC_ALL, nullptr);
        m_old = old ? old : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                try {
                    m_oldGlobal = std::locale::global(std::locale(name));
                    m_active = true;
                } catch (...) {
                    std::setlocale(LC_ALL, m_old.c_str());
                }
                break;
            }
        }
    }
    ~GermanNumericLocale() {
        if (m_active) {
            std::locale::global(m_oldGlobal);
            std::setlocale(LC_ALL, m_old.c_str());
        }
    }
    GermanNumericLocale(const GermanNumericLocale&) = delete;
    GermanNumericLocale& operator=(const GermanNumericLocale&) = delete;

    bool Active() const { return m_active; }

private:
    std::string m_old;
    std::locale m_oldGlobal;
    bool m_active = false;
};

} // namespace driver_test

#define SKIP_WITHOUT_GERMAN_LOCALE(guard)                                                          \
    if (!(guard).Active())                                                                         \
    GTEST_SKIP() << "de_DE.UTF-8 is not generated (locale-gen); skipped"
