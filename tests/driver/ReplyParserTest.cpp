#include "ReplyParser.h"

#include "LineBuffer.h"
#include "LocaleGuard.h"
#include "Proof.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qv5318::LineBuffer;

std::vector<std::string> TakeAll(LineBuffer& buffer) {
    std::vector<std::string> lines;
    std::string line;
    while (buffer.NextLine(line) == LineBuffer::Take::Line) {
        lines.push_back(line);
    }
    return lines;
}

TEST(LineBuffer, GivesTheSameLinesWhereverTheReadsSplit) {
    const std::string wire = "+2.3E+01,+2.4E+01;0,\"No error\"\r\n1\n\n";
    const std::vector<std::string> expected = {"+2.3E+01,+2.4E+01;0,\"No error\"", "1", ""};
    for (std::size_t split = 0; split <= wire.size(); ++split) {
        LineBuffer buffer;
        std::vector<std::string> lines;
        buffer.Append(std::string_view(wire).substr(0, split));
        for (auto& line : TakeAll(buffer)) {
            lines.push_back(line);
        }
        buffer.Append(std::string_view(wire).substr(split));
        for (auto& line : TakeAll(buffer)) {
            lines.push_back(line);
        }
        EXPECT_EQ(lines, expected) << "split at " << split;
    }
}

TEST(LineBuffer, KeepsAnUnfinishedLineAsPending) {
    LineBuffer buffer;
    buffer.Append("0,\"No");
    std::string line;
    EXPECT_EQ(buffer.NextLine(line), LineBuffer::Take::NoLine);
    EXPECT_EQ(buffer.Pending(), "0,\"No");
}

TEST(LineBuffer, RejectsAnOverLongLineWithoutSwallowingTheNext) {
    LineBuffer buffer(8);
    std::string line;
    // Its end never comes: what arrives next is a line of its own, not the long line's tail.
    buffer.Append("123456789");
    EXPECT_EQ(buffer.NextLine(line), LineBuffer::Take::TooLong);
    EXPECT_EQ(buffer.Pending(), "");
    buffer.Append("reply\n");
    ASSERT_EQ(buffer.NextLine(line), LineBuffer::Take::Line);
    EXPECT_EQ(line, "reply");

    // Its end does come: the tail is a line (the exchange drops it), the next line is whole.
    buffer.Append("123456789");
    EXPECT_EQ(buffer.NextLine(line), LineBuffer::Take::TooLong);
    buffer.Append("end\nnext\n");
    ASSERT_EQ(buffer.NextLine(line), LineBuffer::Take::Line);
    EXPECT_EQ(line, "end");
    ASSERT_EQ(buffer.NextLine(line), LineBuffer::Take::Line);
    EXPECT_EQ(line, "next");

    // A too-long line that arrives whole, with the start of the next one behind its LF.
    buffer.Append("0123456789abc\nok\nne");
    EXPECT_EQ(buffer.NextLine(line), LineBuffer::Take::TooLong);
    ASSERT_EQ(buffer.NextLine(line), LineBuffer::Take::Line);
    EXPECT_EQ(line, "ok");
    EXPECT_EQ(buffer.NextLine(line), LineBuffer::Take::NoLine);
    buffer.Append("xt\n");
    ASSERT_EQ(buffer.NextLine(line), LineBuffer::Take::Line);
    EXPECT_EQ(line, "next");
}

struct ReadingsCase {
    const char* name;
    std::string field;
    std::size_t room;
    std::vector<double> stored; // NaN marks an over-range reading
    bool garbage;
    std::size_t badField;
};

void CheckReadings(const ReadingsCase& c) {
    std::vector<double> out(c.room, -1.0);
    const auto parsed = qv5318::ParseReadings(c.field, out);
    ASSERT_EQ(parsed.stored, c.stored.size()) << c.name;
    bool overRange = false;
    for (std::size_t i = 0; i < c.stored.size(); ++i) {
        if (std::isnan(c.stored[i])) {
            EXPECT_TRUE(std::isnan(out[i])) << c.name << " #" << i;
            overRange = true;
        } else {
            EXPECT_DOUBLE_EQ(out[i], c.stored[i]) << c.name << " #" << i;
        }
    }
    for (std::size_t i = c.stored.size(); i < c.room; ++i) {
        EXPECT_EQ(out[i], -1.0) << c.name << ": wrote past the readings";
    }
    EXPECT_EQ(parsed.overRange, overRange) << c.name;
    EXPECT_EQ(parsed.garbage, c.garbage) << c.name;
    if (c.garbage) {
        EXPECT_EQ(parsed.badField, c.badField) << c.name;
    }
}

const double kNaN = std::nan("");

const std::vector<ReadingsCase> kReadingCases = {
    {"nr3", "+2.3456789E+01,-5.0000000E+00", 4, {23.456789, -5.0}, false, 0},
    {"plain", "23.5, 24 ,1e1", 4, {23.5, 24.0, 10.0}, false, 0},
    {"empty", "", 4, {}, false, 0},
    {"blank", "  ", 4, {}, false, 0},
    {"over range", "+2.3E+01,+9.9000000E+37,-9.9E37", 4, {23.0, kNaN, kNaN}, false, 0},
    {"scpi nan", "9.91E37", 2, {kNaN}, false, 0},
    {"too many", "1,2,3,4,5", 3, {1.0, 2.0, 3.0}, false, 0},
    {"garbage past the room", "1,2,x", 2, {1.0, 2.0}, true, 2},
    {"garbage with no room", "1,x", 0, {}, true, 1},
    {"garbage", "1,2,abc,4", 5, {1.0, 2.0}, true, 2},
    {"garbage first", "ERR", 5, {}, true, 0},
    {"decimal comma", "23,5;7", 5, {23.0}, true, 1},
    {"trailing comma", "1,2,", 5, {1.0, 2.0}, true, 2},
    {"no room", "1,2", 0, {}, false, 0},
};

TEST(ParseReadings, TableOfReplies) {
    for (const auto& c : kReadingCases) {
        CheckReadings(c);
    }
}

TEST(ParseReadings, IgnoreAGermanLocale) {
    driver_test::GermanNumericLocale german;
    SKIP_WITHOUT_GERMAN_LOCALE(german);
    for (const auto& c : kReadingCases) {
        CheckReadings(c);
    }
}

TEST(SplitResponseFields, KeepsQuotedSemicolons) {
    using Fields = std::vector<std::string_view>;
    EXPECT_EQ(qv5318::SplitResponseFields("1,2;0,\"No error\""), (Fields{"1,2", "0,\"No error\""}));
    EXPECT_EQ(qv5318::SplitResponseFields(";0,\"a;b\""), (Fields{"", "0,\"a;b\""}));
    EXPECT_EQ(qv5318::SplitResponseFields(""), (Fields{""}));
}

TEST(ParseErrorField, ReadsNumberAndText) {
    struct Case {
        const char* field;
        bool ok;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"0,\"No error\"", true, 0, "No error"},
        {"-222,\"Data out of range\"", true, -222, "Data out of range"},
        {" +0 , \"No error\" ", true, 0, "No error"},
        {"-113,\"Undefined header; \"\"FOO\"\"\"", true, -113, "Undefined header; \"FOO\""},
        {"-113,\"\"", true, -113, ""},
        {"", false, 0, ""},
        {"0", false, 0, ""},
        {"0,No error", false, 0, ""},
        {"x,\"No error\"", false, 0, ""},
        {"1;0,\"No error\"", false, 0, ""},
        {"0,\"No error", false, 0, ""},
        // A lone quote is a string begun and never ended, not an empty one.
        {"-113,\"", false, 0, ""},
        {"-113, \" ", false, 0, ""},
    };
    for (const auto& c : cases) {
        const auto error = qv5318::ParseErrorField(c.field);
        ASSERT_EQ(error.has_value(), c.ok) << c.field;
        if (c.ok) {
            EXPECT_EQ(error->code, c.code) << c.field;
            EXPECT_EQ(error->text, c.text) << c.field;
        }
    }
}

TEST(ParseIdentity, NeedsFourFields) {
    const auto identity = qv5318::ParseIdentity("QVLABS, QV5318 ,MY001,1.02");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->maker, "QVLABS");
    EXPECT_EQ(identity->model, "QV5318");
    EXPECT_EQ(identity->firmware, "1.02");
    EXPECT_FALSE(qv5318::ParseIdentity("QVLABS,QV5318,MY001"));
    EXPECT_FALSE(qv5318::ParseIdentity("QVLABS,QV5318,MY001,1.0,extra"));
    EXPECT_FALSE(qv5318::ParseIdentity(""));
}

TEST(MatchProof, TakesOnlyTheLinesOwnCheckValuesAtTheEndInAnyNumberForm) {
    const qv5318::Proof count{{7}, false};
    const qv5318::Proof marker{{12, 200, 0}, true};
    struct Case {
        const char* reply;
        const qv5318::Proof& proof;
        bool matched;
        const char* rest;
    };
    const Case cases[] = {
        {"0;7", count, true, "0"},
        {"+2.3E+01,+2.4E+01;0;7", count, true, "+2.3E+01,+2.4E+01;0"},
        {"0; +07 ", count, true, "0"},
        {"7", count, true, ""},
        {"QVLABS,QV5318,\"a;b\",1;12;200;0", marker, true, "QVLABS,QV5318,\"a;b\",1"},
        {"12;200;0", marker, true, ""},
        {"0;6", count, false, ""},   // the line before's
        {"0;7;8", count, false, ""}, // not at the end
        {"0,\"No error\"", count, false, ""},
        {"0123", count, false, ""},      // the tail of a broken line
        {"200;0", marker, false, ""},    // part of a marker's answer
        {"12;200;1", marker, false, ""}, // an earlier marker's
        {"", count, false, ""},
    };
    for (const Case& c : cases) {
        const qv5318::ProofMatch match = qv5318::MatchProof(c.reply, c.proof);
        EXPECT_EQ(match.matched, c.matched) << c.reply;
        if (c.matched) {
            EXPECT_EQ(match.rest, c.rest) << c.reply;
        }
    }
    // The first value is set before the line's commands and read after them.
    EXPECT_EQ(marker.Alone(), "*ESE 12;*ESE?;*ESE 200;*ESE?;*ESE 0;*ESE?");
    EXPECT_EQ(marker.Around("*IDN?"), "*ESE 12;*IDN?;*ESE?;*ESE 200;*ESE?;*ESE 0;*ESE?");
    EXPECT_EQ(count.Around("INIT;*ESR?"), "*ESE 7;INIT;*ESR?;*ESE?");
}

TEST(ReadingForm, ShowsALostDigitButNotAnotherDigit) {
    EXPECT_EQ(qv5318::ReadingForm(" +2.7350000E+01 "), "sd.dddddddEsdd");
    EXPECT_EQ(qv5318::ReadingForm("-1.9500000e-02"), "sd.dddddddEsdd");
    EXPECT_EQ(qv5318::ReadingForm("+2.735000E+01"), "sd.ddddddEsdd");
    EXPECT_EQ(qv5318::ReadingForm("+3.3676000E+01"), qv5318::ReadingForm("+2.7350000E+01"));
    EXPECT_EQ(qv5318::CommonReadingForm("+2.7350000E+01,-1.0000000E+00,+9.9000000E+37"),
              "sd.dddddddEsdd");
    EXPECT_FALSE(qv5318::CommonReadingForm("+2.7350000E+01,+2.735000E+01"));
    EXPECT_FALSE(qv5318::CommonReadingForm("23.5,-1"));
    EXPECT_EQ(qv5318::CommonReadingForm("23.5"), "dd.d");
}

} // namespace
