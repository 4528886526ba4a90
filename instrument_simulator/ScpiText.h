// Text primitives of the instrument's command language: mnemonics, decimal numbers and the
// NR3 number format of its responses. Locale-independent throughout.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvsim {

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// IEEE 488.2 white space: every byte from 0 to 32 but LF, which ends the line. So a CR after an
// LF (a client ending its lines LF CR) or NUL padding is a blank, not part of a header.
constexpr bool IsWhiteSpace(char c) {
    return static_cast<unsigned char>(c) <= 0x20 && c != '\n';
}

// The text without white space at either end.
std::string_view TrimWhiteSpace(std::string_view text);

// A mnemonic is written with its short form in capitals ("TEMPerature"). Text matches it in the
// short form ("temp") or the long form ("Temperature"), in any case, and in nothing in between.
bool MatchesMnemonic(std::string_view pattern, std::string_view text);
std::string_view ShortForm(std::string_view pattern);

enum class NumberError { Syntax, OutOfRange };

struct ParsedNumber {
    double value = 0.0;
    std::optional<NumberError> error;
};

// Decimal numeric data: optional sign, digits with an optional '.', optional exponent.
// "1.5", "-2", ".5", "5.", "1E-4", "+2.5e+01". No infinities, no hexadecimal, no comma.
ParsedNumber ParseDecimal(std::string_view text);

// True when text has the shape of decimal numeric data (whether or not it fits a double).
bool LooksNumeric(std::string_view text);

// "+2.3457000E+01": sign, one digit, '.', seven digits, 'E', signed exponent of two or more
// digits. Eight significant digits.
std::string FormatNr3(double value);

// The shortest form that many parsers print, as C's %.8g: "23.492", "-0.5", "9.9e+37". Eight
// significant digits at most, no trailing zeros; the exponent form only for large or small
// magnitudes.
std::string FormatShortest(double value);

} // namespace qvsim
