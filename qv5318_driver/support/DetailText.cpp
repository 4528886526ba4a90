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
    // Each byte as it is written; a byte's escape is never split.
    const auto piece = [](char c) {
        std::string written;
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            AppendHex(written, byte);
        } else {
            written += c;
        }
        return written;
    };
    std::size_t total = 0;
    for (const char c : text) {
        total += piece(c).size();
        if (total > maxChars) {
            break;
        }
    }
    std::string out = "\"";
    if (total <= maxChars) {
        for (const char c : text) {
            out += piece(c);
        }
        return out + '"';
    }
    // Too long: its start and its end, which tell most (how it began, how it ended), with "..."
    // between them in place of its middle.
    const std::size_t headRoom = (maxChars + 1) / 2;
    const std::size_t tailRoom = maxChars - headRoom;
    std::size_t head = 0;
    std::size_t used = 0;
    for (; head < text.size() && used + piece(text[head]).size() <= headRoom; ++head) {
        out += piece(text[head]);
        used += piece(text[head]).size();
    }
    std::size_t tail = text.size();
    std::string end;
    used = 0;
    while (tail > head && used + piece(text[tail - 1]).size() <= tailRoom) {
        --tail;
        end.insert(0, piece(text[tail]));
        used += piece(text[tail]).size();
    }
    return out + "..." + end + '"';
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
