// Parsers for the instrument's replies: response fields, error entries, readings (the identity
// is in Identity.h).
#pragma once

#include "Identity.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv5318 {

// The event status register's error bits (*ESR?): query, device-dependent, execution and
// command error.
inline constexpr std::int64_t kEventErrorBits = 0x04 | 0x08 | 0x10 | 0x20;

// SCPI's over-range reading; anything this large or larger counts as over range.
inline constexpr double kOverRangeReading = 9.9e37;
// The instrument's reading memory: no scan gives more readings than this.
inline constexpr std::size_t kReadingMemory = 50000;

// The ';'-separated fields of one response line; a ';' inside double quotes stays in its field.
std::vector<std::string_view> SplitResponseFields(std::string_view reply);

struct InstrumentError {
    int code = 0;
    std::string text;
};

// `<number>,"<text>"` from SYST:ERR?; nothing when the field has another form.
std::optional<InstrumentError> ParseErrorField(std::string_view field);

struct ReadingsParse {
    std::size_t stored = 0;   // readings written to the output, at most its size
    bool overRange = false;   // a stored reading was over range (stored as NaN)
    bool garbage = false;     // a field was not a number
    std::size_t badField = 0; // index of the first such field
    std::string_view badText; // that field, a view into the parsed text
};

// Comma-separated reals, stored in order until `out` is full. Every field is checked, stored or
// not: a reply with a field that is not a number is no scan's readings, whatever the room.
// An empty field list gives zero readings; an over-range value becomes NaN.
ReadingsParse ParseReadings(std::string_view field, std::span<double> out);

// The written form of a number without its digits' values: each digit 'd', a sign 's', the
// point and the exponent's 'E' as they are ("+2.7350000E+01" → "sd.dddddddEsdd"); blanks around
// it do not count. A digit lost or added on the line changes it; a digit turned into another
// does not.
std::string ReadingForm(std::string_view reading);
// The one form every reading of a readings field has, or nothing when they differ.
std::optional<std::string> CommonReadingForm(std::string_view field);

} // namespace qv5318
