// Numbers, mnemonics and channel lists as the instrument reads and writes them.
#include "ScpiText.h"

#include "ScpiChannelList.h"

#include <clocale>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace qvsim;

TEST(ScpiNumberTest, ParsesDecimalNumericData) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{"0.1", 0.1},  {"-2", -2.0},    {"1E-4", 1e-4},  {"+2.5E+01", 25},
                          {".5", 0.5},   {"5.", 5.0},     {"1e3", 1000.0}, {"0000012", 12.0},
                          {"-0.0", 0.0}, {"1E-400", 0.0}, {"3600", 3600.0}};
    for (const Case& c : cases) {
        const ParsedNumber parsed = ParseDecimal(c.text);
        EXPECT_FALSE(parsed.error) << c.text;
        EXPECT_DOUBLE_EQ(parsed.value, c.value) << c.text;
    }
}

TEST(ScpiNumberTest, RejectsWhatIsNotDecimalNumericData) {
    const char* syntax[] = {"",    "+",   ".",   "1,5", "1.2.3", "1E", "1E+", "0x10",
                            "inf", "nan", "1 0", "--1", "1e5x",  "E5", "+-1", "1.5 "};
    for (const char* text : syntax) {
        EXPECT_EQ(ParseDecimal(text).error, NumberError::Syntax) << '"' << text << '"';
        EXPECT_FALSE(LooksNumeric(text)) << '"' << text << '"';
    }
    for (const char* text : {"1E400", "-5E999", "123456789E99999999999999"}) {
        EXPECT_EQ(ParseDecimal(text).error, NumberError::OutOfRange) << text;
    }
}

TEST(ScpiNumberTest, FormatsNr3WithEightSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{23.4567, "+2.3456700E+01"},
                          {-5.0, "-5.0000000E+00"},
                          {0.0, "+0.0000000E+00"},
                          {-0.0, "+0.0000000E+00"},
                          {9.9e37, "+9.9000000E+37"},
                          {1e-5, "+1.0000000E-05"},
                          {123456789.0, "+1.2345679E+08"},
                          {0.02, "+2.0000000E-02"},
                          // SCPI's infinities and not-a-number, each sign its own.
                          {std::numeric_limits<double>::infinity(), "+9.9000000E+37"},
                          {-std::numeric_limits<double>::infinity(), "-9.9000000E+37"},
                          {std::numeric_limits<double>::quiet_NaN(), "+9.9100000E+37"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FormatNr3(c.value), c.text) << c.value;
    }
}

TEST(ScpiNumberTest, IgnoresTheProcessLocale) {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    }
    const std::string formatted = FormatNr3(23.4567);
    const ParsedNumber parsed = ParseDecimal("2.5");
    const ParsedNumber comma = ParseDecimal("2,5");
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(formatted, "+2.3456700E+01");
    EXPECT_DOUBLE_EQ(parsed.value, 2.5);
    EXPECT_EQ(comma.error, NumberError::Syntax);
}

TEST(MnemonicTest, MatchesShortAndLongFormInAnyCaseOnly) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"TEMPerature", "TEMP", true},
        {"TEMPerature", "temperature", true},
        {"TEMPerature", "TeMp", true},
        {"TEMPerature", "TEMPER", false},
        {"TEMPerature", "TEM", false},
        {"TCouple", "TC", true},
        {"TCouple", "TCOUPLE", true},
        {"FRTD", "frtd", true},
        {"RJUNction", "RJUN", true},
        {"RJUNction", "RJUNC", false},
        {"ON", "on", true},
        {"ONCE", "ON", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesMnemonic(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
    }
}

TEST(ChannelListTest, ExpandsListsAndRangesInTheOrderWritten) {
    struct Case {
        const char* text;
        std::vector<int> channels;
    };
    const Case cases[] = {
        {"(@101:110)", {101, 102, 103, 104, 105, 106, 107, 108, 109, 110}},
        {"(@101,103,105:108)", {101, 103, 105, 106, 107, 108}},
        {"(@110:107)", {110, 109, 108, 107}},
        {"(@140)", {140}},
        {"(@)", {}},
        {"(@ 101 : 102 , 104 )", {101, 102, 104}},
    };
    for (const Case& c : cases) {
        const ParsedChannelList list = ParseChannelList(c.text);
        EXPECT_EQ(list.error, ScpiError::None) << c.text;
        EXPECT_EQ(list.channels, c.channels) << c.text;
    }
}

TEST(ChannelListTest, TellsSyntaxFaultsFromChannelsOffTheCard) {
    struct Case {
        const char* text;
        ScpiError error;
    };
    const Case cases[] = {
        {"101:110", ScpiError::SyntaxError},
        {"(101:110)", ScpiError::SyntaxError},
        {"(@101:110", ScpiError::SyntaxError},
        {"(@101,,102)", ScpiError::SyntaxError},
        {"(@10a)", ScpiError::SyntaxError},
        {"(@101:)", ScpiError::SyntaxError},
        {"(@-101)", ScpiError::SyntaxError},
        {"(@100)", ScpiError::IllegalParameterValue},
        {"(@141)", ScpiError::IllegalParameterValue},
        {"(@101:141)", ScpiError::IllegalParameterValue},
        {"(@201,101)", ScpiError::IllegalParameterValue},
        {"(@999,x)", ScpiError::SyntaxError}, // a syntax fault anywhere wins
        {"( @101)", ScpiError::SyntaxError},  // "(@" stands together
    };
    for (const Case& c : cases) {
        const ParsedChannelList list = ParseChannelList(c.text);
        EXPECT_EQ(list.error, c.error) << c.text;
        EXPECT_TRUE(list.channels.empty()) << c.text;
    }
}
