/*
 * Turns one line of text back into its fields, by CSV quoting rules or as a flat JSON object.
 * CsvFields is one loop over the line; JsonObjectFields hands the line to a JsonReader, a
 * recursive-descent parser whose state is a position moving forward through a view of the text.
 * Object drives it, calling String for each key and Value for what follows the colon. A nullopt
 * from either ends the parse, so a caller gets all the fields or none, as copies that do not
 * depend on the line.
 */
#include "FieldReaders.h"

#include <charconv>
#include <cstdint>

namespace qvlog {
namespace {

// ---- A small reader of flat JSON objects

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_text(text) {}

    // A repeated key is kept twice, in the order read. {} gives an empty list, which is not the
    // same as nullopt.
    std::optional<std::vector<JsonField>> Object() {
        std::vector<JsonField> fields;
        SkipBlanks();
        if (!Take('{')) {
            return std::nullopt;
        }
        SkipBlanks();
        if (!Take('}')) {
            while (true) {
                JsonField field;
                // A comma must lead to another key: for {"a":1,} the second turn finds } where
                // String wants a quote, and the parse fails.
                SkipBlanks();
                auto key = String();
                SkipBlanks();
                if (!key || !Take(':')) {
                    return std::nullopt;
                }
                SkipBlanks();
                auto value = Value();
                if (!value) {
                    return std::nullopt;
                }
                fields.push_back({std::move(*key), std::move(*value)});
                SkipBlanks();
                if (Take('}')) {
                    break;
                }
                if (!Take(',')) {
                    return std::nullopt;
                }
            }
        }
        SkipBlanks();
        if (m_at != m_text.size()) {
            return std::nullopt;
        }
        return fields;
    }

private:
    bool Take(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Takes the whole word or nothing. m_at is at most the text's size, so substr cannot throw.
    // What follows the word is not looked at here: after nullx it is Object that finds x instead
    // of a comma or brace and fails.
    bool TakeWord(std::string_view word) {
        if (m_text.substr(m_at, word.size()) == word) {
            m_at += word.size();
            return true;
        }
        return false;
    }
    void SkipBlanks() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\r' || m_text[m_at] == '\n')) {
            ++m_at;
        }
    }

    // from_chars stops at the first character that is no hex digit, so its end is compared too:
    // 00e9 gives 0xE9, while 00g9 stops after two digits and is refused.
    std::optional<unsigned> Hex4() {
        if (m_at + 4 > m_text.size()) {
            return std::nullopt;
        }
        unsigned value = 0;
        const auto [end, ec] =
            std::from_chars(m_text.data() + m_at, m_text.data() + m_at + 4, value, 16);
        if (ec != std::errc() || end != m_text.data() + m_at + 4) {
            return std::nullopt;
        }
        m_at += 4;
        return value;
    }

    // The lead byte holds the top bits and each later byte six more. For 0xB0 the lead is 0xC0 | 2
    // = 0xC2 and the second byte 0x80 | 0x30 = 0xB0.
    static void AppendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::optional<std::string> String() {
        if (!Take('"')) {
            return std::nullopt;
        }
        std::string out;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') {
                return out;
            }
            // JSON allows control characters in a string only as escapes. Without the cast, bytes
            // from 0x80 up would be negative where char is signed, and UTF-8 text would be
            // refused.
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at == m_text.size()) {
                return std::nullopt;
            }
            const char escape = m_text[m_at++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto code = Hex4();
                if (!code) {
                    return std::nullopt;
                }
                std::uint32_t value = *code;
                if (value >= 0xD800 && value <= 0xDBFF) {
                    // A high surrogate must be followed by its low half.
                    if (!TakeWord("\\u")) {
                        return std::nullopt;
                    }
                    auto low = Hex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                        return std::nullopt;
                    }
                    value = 0x10000 + ((value - 0xD800) << 10) + (*low - 0xDC00);
                } else if (value >= 0xDC00 && value <= 0xDFFF) {
                    return std::nullopt;
                }
                AppendUtf8(out, value);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Checks the number against JSON's grammar but returns its text as it stands, so no digit is
    // lost in a conversion to double.
    std::optional<std::string> Number() {
        const std::size_t start = m_at;
        Take('-');
        auto digits = [this] {
            std::size_t count = 0;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
                ++m_at;
                ++count;
            }
            return count;
        };
        const std::size_t whole = m_at;
        // digits() runs first and moves m_at, so m_text[whole] is known to be a digit when it is
        // read. 0 and 0.5 pass; 007 counts three digits after a leading 0 and is refused.
        if (digits() == 0 || (m_text[whole] == '0' && m_at - whole > 1)) {
            return std::nullopt;
        }
        if (Take('.') && digits() == 0) {
            return std::nullopt;
        }
        if (Take('e') || Take('E')) {
            if (!Take('+')) {
                Take('-');
            }
            if (digits() == 0) {
                return std::nullopt;
            }
        }
        return std::string(m_text.substr(start, m_at - start));
    }

    std::optional<JsonValue> Value() {
        if (m_at >= m_text.size()) {
            return std::nullopt;
        }
        const char c = m_text[m_at];
        if (c == '"') {
            auto text = String();
            return text ? std::optional(JsonValue{JsonValue::Kind::String, std::move(*text)})
                        : std::nullopt;
        }
        if (TakeWord("null")) {
            return JsonValue{JsonValue::Kind::Null, ""};
        }
        if (TakeWord("true")) {
            return JsonValue{JsonValue::Kind::Boolean, "true"};
        }
        if (TakeWord("false")) {
            return JsonValue{JsonValue::Kind::Boolean, "false"};
        }
        // An array or a nested object also ends up here and fails for want of a digit, which is
        // what keeps the object flat.
        auto number = Number();
        return number ? std::optional(JsonValue{JsonValue::Kind::Number, std::move(*number)})
                      : std::nullopt;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

// A quote opens a quoted field only as the field's first character; inside an unquoted one it is
// plain text. An empty line gives one empty field, and "a," without its quotes gives two, since a
// comma always starts another field.
std::optional<std::vector<std::string>> CsvFields(std::string_view line) {
    std::vector<std::string> fields;
    std::string field;
    std::size_t at = 0;
    while (true) {
        if (at < line.size() && line[at] == '"') {
            ++at;
            while (true) {
                if (at >= line.size()) {
                    return std::nullopt;
                }
                // Two quotes in a row stand for one: "a""b" gives a"b, and the quote after b ends
                // the quoted part.
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at++];
            }
            // Text after the closing quote and before the separator is kept, as spreadsheets do.
        }
        while (at < line.size() && line[at] != ',') {
            field += line[at++];
        }
        fields.push_back(std::move(field));
        field.clear();
        if (at >= line.size()) {
            return fields;
        }
        ++at; // the comma
    }
}

std::optional<std::vector<JsonField>> JsonObjectFields(std::string_view line) {
    return JsonReader(line).Object();
}

} // namespace qvlog
