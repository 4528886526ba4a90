#include "DetailText.h"

#include <cstdio>

namespace qv5318 {
namespace {

void AppendHex(std::string& out, unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
    out += escaped;
}

} // namespace

std::string Quoted(std::string_view text, std::size_t maxChars) {
    std::string out = "\"";
    std::size_t written = 0;
    for (const char c : text) {
        if (written >= maxChars) {
            out += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            AppendHex(out, byte);
            written += 4;
        } else {
            out += c;
            ++written;
        }
    }
    out += '"';
    return out;
}

std::string ShortenedInTheMiddle(std::string_view text, std::size_t maxChars) {
    constexpr std::string_view kGap = "...";
    if (text.size() <= maxChars) {
        return std::string(text);
    }
    if (maxChars <= kGap.size()) {
        return std::string(text.substr(0, maxChars));
    }
    const std::size_t kept = maxChars - kGap.size();
    const std::size_t head = kept / 2;
    const std::size_t tail = kept - head;
    return std::string(text.substr(0, head)) + std::string(kGap) +
           std::string(text.substr(text.size() - tail));
}

std::string Printable(std::string_view text, std::size_t maxChars) {
    std::string out;
    for (const char c : ShortenedInTheMiddle(text, maxChars)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '\\') {
            AppendHex(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

} // namespace qv5318
