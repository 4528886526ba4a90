// Turns one reading into the text of one row of the readings list.
#pragma once

#include <string>

namespace reading_format {

// Shown for a buffer entry that the latest fetch did not deliver.
inline constexpr const char* kNotDelivered = "     ---";
// Shown for every delivered reading that is not a finite number: over range, or an open
// thermocouple. The tooltip and the status field use this same word.
inline constexpr const char* kOverRange = "OVERLOAD";
// What kOverRange means, in the tooltip of its row.
inline constexpr const char* kOverRangeMeaning =
    "the input is beyond the range, or the thermocouple is open";

// "%8.3f" in the C locale whatever the process locale: three decimals, right-aligned in at
// least eight characters, never cut.
std::string FormatReading(double value);

// What a row says it is, for its tooltip: the reading of `channel` in `unit`, or why there is
// none. `text` is the row as FormatReading or the placeholder wrote it.
std::string DescribeReading(int channel, const char* unit, const std::string& text);

} // namespace reading_format
