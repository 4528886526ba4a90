#include "Text.h"

#include <vector>

namespace qvlog {
namespace {

// The length of the UTF-8 sequence of a printable character starting at text[at] (2 to 4), or
// 0 when the bytes there are not one.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    unsigned code = lead & (0xFFu >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // The C1 controls (U+0080 to U+009F) steer some terminals as their 8-bit forms do.
    const bool c1 = code <= 0x9F;
    if (code < least || code > 0x10FFFF || surrogate || c1) {
        return 0;
    }
    return length;
}

// The text as shown units: a printable character each, or an escape.
std::vector<std::string> Units(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::vector<std::string> units;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '\\') {
            units.emplace_back("\\\\");
            ++at;
        } else if (byte >= 0x20 && byte < 0x7F) {
            units.emplace_back(1, static_cast<char>(byte));
            ++at;
        } else if (const std::size_t length = byte >= 0x80 ? Utf8Length(text, at) : 0) {
            units.emplace_back(text.substr(at, length));
            at += length;
        } else {
            units.push_back({'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]});
            ++at;
        }
    }
    return units;
}

} // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const std::string& unit : Units(text)) {
        out += unit;
    }
    return out;
}

std::string Quoted(std::string_view text, std::size_t maxChars) {
    // Only the start of a long text is shown (each unit is at least as long as its bytes), so the
    // rest need not be looked at.
    const std::vector<std::string> units = Units(text.substr(0, maxChars * 4 + 4));
    std::string shown;
    std::size_t count = 0;
    for (const std::string& unit : units) {
        if (count + unit.size() > maxChars) {
            return "'" + shown + "...'";
        }
        shown += unit;
        count += unit.size();
    }
    return "'" + shown + "'";
}

std::string QuotedPath(std::string_view path) {
    const std::vector<std::string> units = Units(path);
    std::size_t total = 0;
    for (const std::string& unit : units) {
        total += unit.size();
    }
    if (total <= kPathChars) {
        return "'" + Printable(path) + "'";
    }
    // The end names the file, so it gets the larger half.
    const std::size_t headRoom = (kPathChars - 3) / 3;
    std::string head;
    std::size_t at = 0;
    for (; at < units.size() && head.size() + units[at].size() <= headRoom; ++at) {
        head += units[at];
    }
    std::string tail;
    for (std::size_t from = units.size(); from > at; --from) {
        const std::string& unit = units[from - 1];
        if (head.size() + 3 + tail.size() + unit.size() > kPathChars) {
            break;
        }
        tail.insert(0, unit);
    }
    return "'" + head + "..." + tail + "'";
}

std::size_t WholeUtf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text.size();
    }
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the start of the character that was cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end;
}

} // namespace qvlog
