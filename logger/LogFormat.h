// The forms of the log, one row each in a table: CSV (a header row, then one line per row) and
// JSON Lines (one object per row, with the same fields). Writing, appending and `plot` all go
// through the row, so a new form is a new row and its functions. Numbers never depend on the
// locale.
#pragma once

#include "FieldReaders.h"
#include "LogRow.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvlog {

// The formats; Count is none, only how many there are, so that a value without its row in the
// format table does not compile.
enum class Format { Csv, Jsonl, Count };

// A file's first line read as a form's: its column names, or why it is not that form's first
// line (the words after "its first line '…' ", a hint included); both empty when the line
// cannot be split at all, which then reads as columns that are not a log's.
struct FirstLine {
    std::vector<std::string> columns;
    std::string problem;
};

struct FormatRow {
    Format format;
    const char* option;      // the value of --format: "csv"
    const char* name;        // as messages name it: "CSV"
    const char* description; // in the help, after the option: "the default"
    bool firstLineIsHeader;  // whether the first line names the columns, not a row
    // What a new file starts with (may be empty), and one row as one line with its line feed.
    std::string (*header)(const std::vector<int>& channels);
    std::string (*row)(const std::vector<int>& channels, const LogRow& row);
    // Whether a first line is surely this form's (so a run in another form is told to switch).
    bool (*claims)(std::string_view firstLine);
    FirstLine (*firstLine)(std::string_view line);
    // The cells of a row in column order, or nullopt when the line is not a row of them.
    std::optional<std::vector<std::string>> (*cells)(std::string_view line,
                                                     const std::vector<std::string>& columns);
};

// Every form, the default first.
std::span<const FormatRow> Formats();
const FormatRow& FormatOf(Format format);
// The form a --format value names, or nullptr.
const FormatRow* FormatNamed(std::string_view option);
// The form a file's first line (its byte order mark and line end removed) is in: the one that
// claims it, else the default.
const FormatRow& FormatOfFile(std::string_view firstLine);
// "csv or jsonl", for messages.
std::string FormatOptionsText();

const char* FormatName(Format format); // "CSV", "JSON Lines"

// What a new file starts with: the CSV header line, or nothing for JSON Lines.
std::string HeaderText(Format format, const std::vector<int>& channels);

// One row as one line, its line feed included.
std::string RowText(Format format, const std::vector<int>& channels, const LogRow& row);

// A reading in its shortest exact form with a decimal point: 23.1043, -0.5, 1200.
std::string NumberText(double value);

} // namespace qvlog
