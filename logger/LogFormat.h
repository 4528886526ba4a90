// The two forms of the log: CSV (a header row, then one line per row) and JSON Lines (one
// object per row, with the same fields). Numbers never depend on the locale.
#pragma once

#include "LogRow.h"

#include <string>
#include <string_view>
#include <vector>

namespace qvlog {

enum class Format { Csv, Jsonl };

const char* FormatName(Format format); // "CSV", "JSON Lines"

// What a new file starts with: the CSV header line, or nothing for JSON Lines.
std::string HeaderText(Format format, const std::vector<int>& channels);

// One row as one line, its line feed included.
std::string RowText(Format format, const std::vector<int>& channels, const LogRow& row);

// A reading in its shortest exact form with a decimal point: 23.1043, -0.5, 1200.
std::string NumberText(double value);

// ---- Reading logs back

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
