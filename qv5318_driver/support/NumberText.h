// Numbers in SCPI text, written and read without the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv5318 {

// The shortest text that reads back as the same double, in fixed notation with '.' where that is
// reasonable (0.1 → "0.1", 0.0001 → "0.0001", 0.0 and -0.0 → "0"), otherwise with an 'E' exponent.
// Not for NaN or infinity.
std::string FormatReal(double value);

std::string FormatInt(std::int64_t value);

// A decimal real with optional sign and exponent and surrounding blanks ("+2.5E+01", " -3 ").
// Rejects everything else, including "nan", "inf", hex and a decimal comma. The nearest double:
// a value beyond double's range gives infinity with its sign, one too small zero (or a
// subnormal), decided by the value, whatever its digits look like.
std::optional<double> ParseReal(std::string_view text);

// A decimal integer with optional sign and surrounding blanks.
std::optional<std::int64_t> ParseInt(std::string_view text);

// The text without leading and trailing blanks (space, tab, CR, LF).
std::string_view TrimBlanks(std::string_view text);

} // namespace qv5318
