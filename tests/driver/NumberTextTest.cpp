#include "NumberText.h"

#include "LocaleGuard.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace {

using qv5318::FormatReal;
using qv5318::ParseReal;

struct FormatCase {
    double value;
    const char* text;
};

const FormatCase kFormats[] = {
    {0.1, "0.1"},
    {0.0, "0"},
    {-0.0, "0"},
    {0.01, "0.01"},
    {0.0001, "0.0001"},
    {0.00001, "0.00001"},
    {1e-6, "0.000001"},
    {10.0, "10"},
    {3600.0, "3600"},
    {-2.5, "-2.5"},
    {1234.5678, "1234.5678"},
    {1e-7, "1E-07"},
    {1e20, "1E+20"},
    {0.3, "0.3"},
};

TEST(FormatReal, WritesTheShortestTextThatReadsBack) {
    for (const auto& c : kFormats) {
        EXPECT_EQ(FormatReal(c.value), c.text) << c.value;
        EXPECT_EQ(ParseReal(FormatReal(c.value)), c.value) << c.text;
    }
}

TEST(FormatReal, IgnoresAGermanLocale) {
    driver_test::GermanNumericLocale german;
    SKIP_WITHOUT_GERMAN_LOCALE(german);
    for (const auto& c : kFormats) {
        EXPECT_EQ(FormatReal(c.value), c.text) << c.value;
    }
    EXPECT_EQ(ParseReal("23.5"), 23.5);
    EXPECT_EQ(ParseReal("23,5"), std::nullopt);
}

struct ParseCase {
    std::string text;
    std::optional<double> value;
};

TEST(ParseReal, ReadsScpiNumbersOnly) {
    const ParseCase cases[] = {
        {"+2.3456789E+01", 23.456789},
        {"-5", -5.0},
        {" 0.5 ", 0.5},
        {".5", 0.5},
        {"1e-4", 1e-4},
        {"9.9E37", 9.9e37},
        {"1E400", HUGE_VAL},
        {"-1E400", -HUGE_VAL},
        {"1E-400", 0.0},
        // Overflow and underflow follow the value, not how its exponent is written.
        {"1" + std::string(400, '0') + "e-5", HUGE_VAL},
        {"-1" + std::string(400, '0') + "E-5", -HUGE_VAL},
        {"0." + std::string(400, '0') + "1", 0.0},
        {"0." + std::string(400, '0') + "1e+500", 1e99},
        {"1" + std::string(300, '0'), 1e300},
        {"4.9E-324", 4.9e-324}, // the smallest subnormal is still a value
        {"1.", 1.0},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {".", std::nullopt},
        {"0x1p3", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
        {"1.5.2", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"1 2", std::nullopt},
        {"E5", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseReal(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ParseInt, ReadsDecimalIntegers) {
    EXPECT_EQ(qv5318::ParseInt("-222"), -222);
    EXPECT_EQ(qv5318::ParseInt(" +0 "), 0);
    EXPECT_EQ(qv5318::ParseInt("1.0"), std::nullopt);
    EXPECT_EQ(qv5318::ParseInt("+-3"), std::nullopt);
    EXPECT_EQ(qv5318::ParseInt(""), std::nullopt);
}

} // namespace
