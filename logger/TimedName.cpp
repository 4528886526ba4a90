#include "TimedName.h"

#include "Text.h"

#include <cstring>
#include <ctime>

namespace qvlog {
namespace {

// Numeric fields only: %Y year, %y its last two digits, %m month, %d day, %j day of the year,
// %H hour, %M minute, %S second, %F %Y-%m-%d, %G and %V the ISO 8601 year and week, %u the ISO
// weekday (1 Monday).
constexpr const char* kFields = "YymdjHMSFGVu";

} // namespace

const char* TimedNameFields() {
    return "%Y %y %m %d %j %H %M %S %F %G %V %u %%";
}

std::string TimedNameProblem(const std::string& pattern) {
    for (std::size_t at = pattern.find('%'); at != std::string::npos;
         at = pattern.find('%', at + 2)) {
        if (at + 1 == pattern.size()) {
            return "a % at the end starts no field (write %% for a %)";
        }
        const char field = pattern[at + 1];
        if (field != '%' && std::strchr(kFields, field) == nullptr) {
            return Quoted(pattern.substr(at, 2), 8) +
                   " is not a field a file name may hold: " + TimedNameFields();
        }
    }
    return "";
}

bool HasTimeFields(const std::string& pattern) {
    for (std::size_t at = pattern.find('%'); at != std::string::npos;
         at = pattern.find('%', at + 2)) {
        if (at + 1 < pattern.size() && pattern[at + 1] != '%') {
            return true;
        }
    }
    return false;
}

std::string TimedName(const std::string& pattern, SystemTime time) {
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    std::string name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            name += pattern[i];
            continue;
        }
        const char field = pattern[++i];
        if (field == '%' || std::strchr(kFields, field) == nullptr) {
            name += field == '%' ? "%" : pattern.substr(i - 1, 2);
            continue;
        }
        // One numeric field at a time: these do not depend on the locale.
        const char format[3] = {'%', field, '\0'};
        char text[32];
        const std::size_t length = std::strftime(text, sizeof text, format, &utc);
        name.append(text, length);
    }
    return name;
}

} // namespace qvlog
