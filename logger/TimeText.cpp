#include "TimeText.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace qvlog {
namespace {

struct Parts {
    std::tm fields{};
    int milliseconds = 0;
};

Parts Split(SystemTime time) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    // Floor division, so that times before 1970 get their milliseconds right too.
    std::int64_t seconds = ms / 1000;
    int rest = static_cast<int>(ms % 1000);
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    Parts parts;
    const auto asTimeT = static_cast<std::time_t>(seconds);
    ::gmtime_r(&asTimeT, &parts.fields);
    parts.milliseconds = rest;
    return parts;
}

void AppendNumber(std::string& text, int value, int width) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<int>(result.ptr - digits);
    text.append(static_cast<std::size_t>(std::max(0, width - length)), '0');
    text.append(digits, result.ptr);
}

// Reads exactly `width` digits at text[at].
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t width) {
    if (at + width > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

std::string UtcText(SystemTime time) {
    const Parts parts = Split(time);
    std::string text = UtcDayText(time);
    text += 'T';
    text += UtcClockText(time, true);
    text += '.';
    AppendNumber(text, parts.milliseconds, 3);
    text += 'Z';
    return text;
}

std::string UtcClockText(SystemTime time, bool withSeconds) {
    const Parts parts = Split(time);
    std::string text;
    AppendNumber(text, parts.fields.tm_hour, 2);
    text += ':';
    AppendNumber(text, parts.fields.tm_min, 2);
    if (withSeconds) {
        text += ':';
        AppendNumber(text, parts.fields.tm_sec, 2);
    }
    return text;
}

std::string UtcDayText(SystemTime time) {
    const Parts parts = Split(time);
    std::string text;
    AppendNumber(text, parts.fields.tm_year + 1900, 4);
    text += '-';
    AppendNumber(text, parts.fields.tm_mon + 1, 2);
    text += '-';
    AppendNumber(text, parts.fields.tm_mday, 2);
    return text;
}

std::optional<SystemTime> ParseUtcText(std::string_view text) {
    // 2026-05-01T22:00:00Z or 2026-05-01T22:00:00.125Z
    const bool withMs = text.size() == 24;
    if ((text.size() != 20 && !withMs) || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text.back() != 'Z' || (withMs && text[19] != '.')) {
        return std::nullopt;
    }
    const auto year = Digits(text, 0, 4);
    const auto month = Digits(text, 5, 2);
    const auto day = Digits(text, 8, 2);
    const auto hour = Digits(text, 11, 2);
    const auto minute = Digits(text, 14, 2);
    const auto second = Digits(text, 17, 2);
    const auto ms = withMs ? Digits(text, 20, 3) : std::optional<int>(0);
    if (!year || !month || !day || !hour || !minute || !second || !ms || *month < 1 ||
        *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::tm fields{};
    fields.tm_year = *year - 1900;
    fields.tm_mon = *month - 1;
    fields.tm_mday = *day;
    fields.tm_hour = *hour;
    fields.tm_min = *minute;
    fields.tm_sec = *second;
    const std::time_t seconds = ::timegm(&fields);
    return SystemTime(std::chrono::seconds(seconds)) + std::chrono::milliseconds(*ms);
}

} // namespace qvlog
