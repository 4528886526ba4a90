#include "ReadingFormat.h"

#include <charconv>
#include <cmath>

namespace reading_format {

std::string FormatReading(double value) {
    if (!std::isfinite(value)) {
        return kOverRange;
    }
    // Large enough for any double in fixed notation with three decimals.
    char digits[400];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    std::string text(digits, result.ptr);
    constexpr std::size_t kWidth = 8;
    if (text.size() < kWidth) {
        text.insert(0, kWidth - text.size(), ' ');
    }
    return text;
}

std::string DescribeReading(int channel, const char* unit, const std::string& text) {
    std::string description = "Channel " + std::to_string(channel) + ": ";
    if (text == kNotDelivered) {
        return description + "--- (no reading arrived)";
    }
    if (text == kOverRange) {
        return description + kOverRange + " (" + kOverRangeMeaning + ")";
    }
    const auto first = text.find_first_not_of(' ');
    return description + text.substr(first == std::string::npos ? text.size() : first) + ' ' + unit;
}

} // namespace reading_format
