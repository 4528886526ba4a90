// A property check inside a fuzz target: a failure prints what broke and aborts, so libFuzzer
// keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// Whether `text` is safe on a terminal and in a log: printable ASCII only, and line feeds where
// `lineFeeds` allows them. What comes from outside must reach an output escaped.
inline bool OnlyPrintable(std::string_view text, bool lineFeeds = false) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && !(lineFeeds && c == '\n')) || byte >= 0x7F) {
            return false;
        }
    }
    return true;
}
