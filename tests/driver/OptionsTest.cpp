#include "Options.h"

#include <gtest/gtest.h>

namespace {

using qv5318::Options;
using qv5318::ParseOptions;

struct Flags {
    bool rangeCheck, queryInstrStatus, cache, simulate;
    int timeoutMs;
};

struct ValidCase {
    const char* text;
    Flags expected;
};

class ValidOptions : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidOptions, ParseToTheirValues) {
    const auto& param = GetParam();
    const auto parsed = ParseOptions(param.text);
    ASSERT_EQ(parsed.status, VI_SUCCESS) << parsed.detail;
    const Options& o = parsed.options;
    EXPECT_EQ(o.rangeCheck, param.expected.rangeCheck);
    EXPECT_EQ(o.queryInstrStatus, param.expected.queryInstrStatus);
    EXPECT_EQ(o.cache, param.expected.cache);
    EXPECT_EQ(o.simulate, param.expected.simulate);
    EXPECT_EQ(o.driverSetup.timeoutMs, param.expected.timeoutMs);
}

constexpr int kDefault = qv5318::kDefaultTimeoutMs;

INSTANTIATE_TEST_SUITE_P(
    Table, ValidOptions,
    testing::Values(
        ValidCase{"", {true, false, true, false, kDefault}},
        ValidCase{"   ", {true, false, true, false, kDefault}},
        // Pyrova's own string.
        ValidCase{"Simulate=0,RangeCheck=1,QueryInstrStatus=1,Cache=1",
                  {true, true, true, false, kDefault}},
        ValidCase{"simulate=TRUE, rangecheck = vi_false ,CACHE=False",
                  {false, false, false, true, kDefault}},
        ValidCase{"QueryInstrStatus=VI_TRUE,RecordCoercions=0,InterchangeCheck=false",
                  {true, true, true, false, kDefault}},
        // A later entry wins.
        ValidCase{"Cache=0,Cache=1", {true, false, true, false, kDefault}},
        ValidCase{"Simulate=1,DriverSetup=Timeout=5000", {true, false, true, true, 5000}},
        // DriverSetup takes the rest, commas included.
        ValidCase{"Cache=0, DriverSetup= Timeout = 250 ; ,", {true, false, false, false, 250}}));

struct InvalidCase {
    const char* text;
    ViStatus status;
};

class InvalidOptions : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidOptions, GiveTheirOwnStatusAndSayWhy) {
    const auto parsed = ParseOptions(GetParam().text);
    EXPECT_EQ(parsed.status, GetParam().status) << GetParam().text;
    EXPECT_FALSE(parsed.detail.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, InvalidOptions,
    testing::Values(InvalidCase{"=1", IVI_ERROR_MISSING_OPTION_NAME},
                    InvalidCase{"Simulate=1,,Cache=1", IVI_ERROR_MISSING_OPTION_NAME},
                    InvalidCase{"Simulate=1,", IVI_ERROR_MISSING_OPTION_NAME},
                    InvalidCase{" = true", IVI_ERROR_MISSING_OPTION_NAME},
                    InvalidCase{"Simulate", IVI_ERROR_MISSING_OPTION_VALUE},
                    InvalidCase{"Simulate=", IVI_ERROR_MISSING_OPTION_VALUE},
                    InvalidCase{"Cache=1,RangeCheck= ", IVI_ERROR_MISSING_OPTION_VALUE},
                    InvalidCase{"DriverSetup=", IVI_ERROR_MISSING_OPTION_VALUE},
                    InvalidCase{"Cache=1,DriverSetup=  ", IVI_ERROR_MISSING_OPTION_VALUE},
                    InvalidCase{"Simulat=1", IVI_ERROR_BAD_OPTION_NAME},
                    InvalidCase{"Range Check=1", IVI_ERROR_BAD_OPTION_NAME},
                    InvalidCase{"Timeout=100", IVI_ERROR_BAD_OPTION_NAME},
                    InvalidCase{"Simulate=yes", IVI_ERROR_BAD_OPTION_VALUE},
                    InvalidCase{"Simulate=2", IVI_ERROR_BAD_OPTION_VALUE},
                    InvalidCase{"Cache=1 0", IVI_ERROR_BAD_OPTION_VALUE},
                    InvalidCase{"DriverSetup=Baud=9600", IVI_ERROR_BAD_OPTION_VALUE},
                    InvalidCase{"DriverSetup=Timeout=abc", IVI_ERROR_BAD_OPTION_VALUE},
                    InvalidCase{"DriverSetup=Timeout=0", IVI_ERROR_BAD_OPTION_VALUE},
                    InvalidCase{"DriverSetup=Timeout=3600001", IVI_ERROR_BAD_OPTION_VALUE},
                    InvalidCase{"DriverSetup=Timeout", IVI_ERROR_MISSING_OPTION_VALUE},
                    // DriverSetup takes the rest of the string: options after it are its own.
                    InvalidCase{"DriverSetup=Timeout=250,Simulate=1", IVI_ERROR_BAD_OPTION_VALUE}));

TEST(Options, DetailNamesTheOffendingText) {
    EXPECT_NE(ParseOptions("Simulat=1").detail.find("\"Simulat\""), std::string::npos);
    EXPECT_NE(ParseOptions("Cache=maybe").detail.find("\"maybe\""), std::string::npos);
}

} // namespace
