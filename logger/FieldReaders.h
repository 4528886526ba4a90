// Reading the fields of one line back: a CSV line, or a flat JSON object.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvlog {

// The fields of a CSV line (RFC 4180 quoting; no line feed inside a field); nullopt when a
// quote is not closed.
std::optional<std::vector<std::string>> CsvFields(std::string_view line);

struct JsonValue {
    enum class Kind { String, Number, Null, Boolean } kind = Kind::Null;
    std::string text; // the string, or the number's text
};
struct JsonField {
    std::string key;
    JsonValue value;
};
// The fields of a flat JSON object (strings, numbers, null, true, false), in order; nullopt for
// anything else.
std::optional<std::vector<JsonField>> JsonObjectFields(std::string_view line);

} // namespace qvlog
