#include "ScpiText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace qvsim {
namespace {

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the decimal numeric data at the start of text, or 0 when there is none.
std::size_t ScanDecimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        std::size_t exponentDigits = 0;
        while (j < text.size() && IsDigit(text[j])) {
            ++j;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return 0;
        }
        i = j;
    }
    return i;
}

// Power of ten of the first significant digit of syntactically valid decimal text.
long DecimalMagnitude(std::string_view text) {
    std::size_t i = (text.front() == '+' || text.front() == '-') ? 1 : 0;
    long position = 0; // power of ten of the digit at i, relative to the point, before exponent
    std::size_t integerDigits = 0;
    for (std::size_t j = i; j < text.size() && IsDigit(text[j]); ++j) {
        ++integerDigits;
    }
    position = static_cast<long>(integerDigits) - 1;
    long firstSignificant = 0;
    bool found = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            continue;
        }
        if (text[i] != '0' && !found) {
            firstSignificant = position;
            found = true;
        }
        --position;
    }
    long exponent = 0;
    if (i < text.size()) {
        ++i;
        const bool negative = text[i] == '-';
        if (text[i] == '+' || text[i] == '-') {
            ++i;
        }
        for (; i < text.size(); ++i) {
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000L); // saturates
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    return found ? firstSignificant + exponent : 0;
}

} // namespace

std::string_view TrimWhiteSpace(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view ShortForm(std::string_view pattern) {
    std::size_t n = 0;
    while (n < pattern.size() && !std::islower(static_cast<unsigned char>(pattern[n]))) {
        ++n;
    }
    return pattern.substr(0, n);
}

bool MatchesMnemonic(std::string_view pattern, std::string_view text) {
    return EqualsIgnoringCase(text, ShortForm(pattern)) || EqualsIgnoringCase(text, pattern);
}

bool LooksNumeric(std::string_view text) {
    return !text.empty() && ScanDecimal(text) == text.size();
}

ParsedNumber ParseDecimal(std::string_view text) {
    ParsedNumber result;
    if (!LooksNumeric(text)) {
        result.error = NumberError::Syntax;
        return result;
    }
    // from_chars takes no leading '+'; the syntax was checked above.
    std::string_view digits = text.front() == '+' ? text.substr(1) : text;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves value alone here: tell overflow from harmless underflow.
        if (DecimalMagnitude(digits) > 0) {
            result.error = NumberError::OutOfRange;
            return result;
        }
        value = 0.0;
    } else if (ec != std::errc() || end != digits.data() + digits.size()) {
        result.error = NumberError::Syntax;
        return result;
    }
    result.value = value;
    return result;
}

std::string FormatNr3(double value) {
    if (std::isnan(value)) {
        return "+9.9100000E+37";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+9.9000000E+37" : "-9.9000000E+37";
    }
    if (value == 0.0) {
        value = 0.0; // no "-0"
    }
    char buffer[32];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 7);
    if (ec != std::errc()) {
        return "+9.9100000E+37";
    }
    std::string text(buffer, end);
    for (char& c : text) {
        if (c == 'e') {
            c = 'E';
        }
    }
    if (text.front() != '-') {
        text.insert(text.begin(), '+');
    }
    return text;
}

std::string FormatShortest(double value) {
    if (std::isnan(value)) {
        return "9.91e+37";
    }
    if (std::isinf(value)) {
        return value > 0 ? "9.9e+37" : "-9.9e+37";
    }
    if (value == 0.0) {
        value = 0.0; // no "-0"
    }
    char buffer[32];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 8);
    return ec == std::errc() ? std::string(buffer, end) : std::string("9.91e+37");
}

} // namespace qvsim
