// Turns one reading into the text of one row of the readings list.
#pragma once

#include <string>

namespace reading_format {

// Shown for a buffer entry that the latest fetch did not deliver.
inline constexpr const char* kNotDelivered = "     ---";
// Shown for a delivered reading that is not a finite number (an over-range reading).
inline constexpr const char* kOverRange = "OVERLOAD";

// "%8.3f" in the C locale whatever the process locale: three decimals, right-aligned in at
// least eight characters, never cut.
std::string FormatReading(double value);

} // namespace reading_format
