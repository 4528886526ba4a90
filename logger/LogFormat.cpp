#include "LogFormat.h"

#include <charconv>
#include <iterator>

namespace qvlog {
namespace {

// A CSV field, quoted when it holds a separator, a quote, a line end or blanks at its ends.
std::string CsvField(const std::string& text) {
    const bool plain = text.find_first_of(",\"\r\n") == std::string::npos &&
                       (text.empty() || (text.front() != ' ' && text.back() != ' '));
    if (plain) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string JsonString(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string CsvHeader(const std::vector<int>& channels) {
    std::string line;
    for (const std::string& name : ColumnNames(channels)) {
        line += (line.empty() ? "" : ",") + CsvField(name);
    }
    return line + "\n";
}

std::string CsvRow(const std::vector<int>& channels, const LogRow& row) {
    std::string line = UtcText(row.time);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        line += ',';
        if (i < row.readings.size() && row.readings[i]) {
            line += NumberText(*row.readings[i]);
        }
    }
    line += "," + CsvField(row.flags) + "," + CsvField(row.status) + "\n";
    return line;
}

bool CsvClaims(std::string_view line) {
    return line.starts_with("time,");
}

FirstLine CsvFirstLine(std::string_view line) {
    return {CsvFields(line).value_or(std::vector<std::string>{}), ""};
}

std::optional<std::vector<std::string>> CsvCells(std::string_view line,
                                                 const std::vector<std::string>& columns) {
    auto fields = CsvFields(line);
    if (!fields || fields->size() != columns.size()) {
        return std::nullopt;
    }
    return fields;
}

std::string JsonHeader(const std::vector<int>&) {
    return "";
}

std::string JsonRow(const std::vector<int>& channels, const LogRow& row) {
    const std::vector<std::string> names = ColumnNames(channels);
    std::string line = "{" + JsonString(names.front()) + ":" + JsonString(UtcText(row.time));
    for (std::size_t i = 0; i < channels.size(); ++i) {
        line += "," + JsonString(names[i + 1]) + ":";
        line += i < row.readings.size() && row.readings[i] ? NumberText(*row.readings[i]) : "null";
    }
    line += "," + JsonString("flags") + ":" + JsonString(row.flags);
    line += "," + JsonString("status") + ":" + JsonString(row.status) + "}\n";
    return line;
}

bool JsonClaims(std::string_view line) {
    return line.starts_with('{');
}

FirstLine JsonFirstLine(std::string_view line) {
    if (!JsonClaims(line)) {
        return {{}, "is not JSON Lines, or log into another file (--output)"};
    }
    auto fields = JsonObjectFields(line);
    if (!fields) {
        return {{}, "is not a JSON object; log into another file (--output)"};
    }
    FirstLine first;
    for (const JsonField& field : *fields) {
        first.columns.push_back(field.key);
    }
    return first;
}

std::optional<std::vector<std::string>> JsonCells(std::string_view line,
                                                  const std::vector<std::string>& columns) {
    auto fields = JsonObjectFields(line);
    if (!fields || fields->size() != columns.size()) {
        return std::nullopt;
    }
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if ((*fields)[i].key != columns[i]) {
            return std::nullopt;
        }
        cells.push_back((*fields)[i].value.text);
    }
    return cells;
}

// Each row's place is its Format's value.
constexpr FormatRow kFormats[] = {
    {Format::Csv, "csv", "CSV", "the default", true, CsvHeader, CsvRow, CsvClaims, CsvFirstLine,
     CsvCells},
    {Format::Jsonl, "jsonl", "JSON Lines", "JSON Lines", false, JsonHeader, JsonRow, JsonClaims,
     JsonFirstLine, JsonCells},
};

constexpr bool InPlace() {
    for (std::size_t i = 0; i < std::size(kFormats); ++i) {
        if (static_cast<std::size_t>(kFormats[i].format) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InPlace(), "each format's row sits at its Format's value");
static_assert(std::size(kFormats) == static_cast<std::size_t>(Format::Count),
              "each Format has its row");

} // namespace

std::span<const FormatRow> Formats() {
    return kFormats;
}

const FormatRow& FormatOf(Format format) {
    return kFormats[static_cast<std::size_t>(format)];
}

const FormatRow* FormatNamed(std::string_view option) {
    for (const FormatRow& row : kFormats) {
        if (option == row.option) {
            return &row;
        }
    }
    return nullptr;
}

const FormatRow& FormatOfFile(std::string_view firstLine) {
    for (const FormatRow& row : kFormats) {
        if (row.claims(firstLine)) {
            return row;
        }
    }
    return kFormats[0];
}

std::string FormatOptionsText() {
    std::string text;
    for (std::size_t i = 0; i < std::size(kFormats); ++i) {
        text += i == 0 ? "" : i + 1 == std::size(kFormats) ? " or " : ", ";
        text += kFormats[i].option;
    }
    return text;
}

const char* FormatName(Format format) {
    return FormatOf(format).name;
}

std::string NumberText(double value) {
    // Shortest text that reads back as the same double, in fixed notation; no locale.
    char digits[400];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    return std::string(digits, result.ptr);
}

std::string HeaderText(Format format, const std::vector<int>& channels) {
    return FormatOf(format).header(channels);
}

std::string RowText(Format format, const std::vector<int>& channels, const LogRow& row) {
    return FormatOf(format).row(channels, row);
}

} // namespace qvlog
