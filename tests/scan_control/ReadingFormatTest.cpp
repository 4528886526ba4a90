// The text of one row: "%8.3f" whatever the process locale.
#include "ReadingFormat.h"

#include "ScanControl.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>

using reading_format::FormatReading;

namespace {

struct FormatCase {
    double value;
    const char* text;
};

const FormatCase kCases[] = {
    {23.4567, "  23.457"},      {-5.0, "  -5.000"},       {1234.5, "1234.500"},
    {123456.789, "123456.789"}, {0.0, "   0.000"},        {-0.0004, "  -0.000"},
    {0.0005, "   0.001"},       {-999.9999, "-1000.000"}, {1e20, "100000000000000000000.000"},
};

void ExpectAllCases() {
    for (const FormatCase& c : kCases) {
        EXPECT_EQ(FormatReading(c.value), c.text) << "value " << c.value;
    }
}

// Restores the numeric locale a test changed.
class NumericLocale {
public:
    // Called with a null name, setlocale only reports the current locale. The name is copied into
    // a string because a later setlocale call may overwrite the returned buffer.
    explicit NumericLocale(const char* name) : m_saved(std::setlocale(LC_NUMERIC, nullptr)) {
        // A null result means the locale is not installed and nothing was changed, which the
        // caller learns from Active.
        m_active = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, m_saved.c_str()); }
    bool Active() const { return m_active; }

private:
    std::string m_saved;
    bool m_active = false;
};

} // namespace

TEST(ReadingFormat, MatchesPrintfInTheCLocale) {
    ExpectAllCases();
    for (const FormatCase& c : kCases) {
        // The longest case, 1e20, needs 25 characters and the terminator, so nothing is cut.
        char printed[64];
        std::snprintf(printed, sizeof printed, "%8.3f", c.value);
        EXPECT_EQ(FormatReading(c.value), printed) << "value " << c.value;
    }
}

TEST(ReadingFormat, KeepsTheDecimalPointUnderADecimalCommaLocale) {
    NumericLocale german("de_DE.UTF-8");
    if (!german.Active()) {
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    }
    // Proves that the C library itself now prints a comma. Without this check the test could pass
    // under a locale that changes nothing.
    char control[32];
    std::snprintf(control, sizeof control, "%.1f", 1.5);
    ASSERT_STREQ(control, "1,5") << "the locale really uses a decimal comma";
    ExpectAllCases();
}

TEST(ReadingFormat, MarksNonFiniteReadings) {
    EXPECT_EQ(FormatReading(std::numeric_limits<double>::quiet_NaN()), "OVERLOAD");
    // The sign of a NaN or an infinity must not reach the row.
    EXPECT_EQ(FormatReading(-std::numeric_limits<double>::quiet_NaN()), "OVERLOAD");
    EXPECT_EQ(FormatReading(std::numeric_limits<double>::infinity()), "OVERLOAD");
    EXPECT_EQ(FormatReading(-std::numeric_limits<double>::infinity()), "OVERLOAD");
}

TEST(ReadingFormat, DescribesWhatARowStandsFor) {
    struct DescribeCase {
        int row;
        std::string text;
        std::string description;
    };
    // The channel is 101 plus the row modulo 10: row 23 gives 104 and row 29997 gives 108. The
    // padding in front of the number is dropped in the description.
    const DescribeCase cases[] = {
        {0, "  23.457", "Channel 101: 23.457 \u00B0C"},
        {9, " -14.000", "Channel 110: -14.000 \u00B0C"},
        {10, "123456.789", "Channel 101: 123456.789 \u00B0C"}, // the next press starts again
        {23, "     ---", "Channel 104: --- (no reading arrived)"},
        {29997, "OVERLOAD",
         "Channel 108: OVERLOAD (the input is beyond the range, or the thermocouple is open)"},
    };
    for (const DescribeCase& c : cases) {
        EXPECT_EQ(CScanControl::DescribeRow(c.row, c.text), c.description) << "row " << c.row;
    }
}
