#include "Transcript.h"

#include <cstdio>
#include <ctime>

namespace qvsim {

std::string TranscriptLine(std::string_view prefix, std::string_view text) {
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line(prefix);
    line.reserve(prefix.size() + text.size() + 1);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            line += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            line += c;
        } else {
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0xF];
        }
    }
    line += '\n';
    return line;
}

std::string TranscriptTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    // Floor division, so that a time before 1970 gets its milliseconds right too.
    auto seconds = static_cast<std::time_t>(ms / 1000);
    int rest = static_cast<int>(ms % 1000);
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    std::tm fields{};
    ::gmtime_r(&seconds, &fields);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                  rest);
    return text;
}

} // namespace qvsim
