// The log's two forms: the header, rows with readings, empty cells and flags, quoting, the
// time, numbers in any locale, and reading them back for the chart.
#include "LogFormat.h"

#include "ChartData.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <locale>

namespace {

using namespace std::chrono_literals;
using qvlog::Format;

qvlog::LogRow SampleRow() {
    qvlog::LogRow row;
    row.time = qvlog::SystemTime(1'767'225'600s) + 22h + 5ms; // 2026-01-01T22:00:00.005Z
    row.readings = {23.1043, std::nullopt, -0.5};
    row.flags = "102:over";
    row.status = "ok";
    return row;
}

const std::vector<int> kChannels{101, 102, 103};

// Switches the process, C and C++, to a German locale (decimal comma) for one test.
class GermanLocale {
public:
    GermanLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                m_previous = std::locale::global(std::locale(name));
                m_active = true;
                return;
            }
        }
    }
    ~GermanLocale() {
        if (m_active) {
            std::locale::global(m_previous);
            std::setlocale(LC_ALL, "C");
        }
    }
    bool Active() const { return m_active; }

private:
    std::locale m_previous;
    bool m_active = false;
};

TEST(LogFormat, CsvHeaderAndRow) {
    EXPECT_EQ(qvlog::HeaderText(Format::Csv, kChannels),
              "time,101 \u00B0C,102 \u00B0C,103 \u00B0C,flags,status\n");
    EXPECT_EQ(qvlog::RowText(Format::Csv, kChannels, SampleRow()),
              "2026-01-01T22:00:00.005Z,23.1043,,-0.5,102:over,ok\n");
}

TEST(LogFormat, JsonLinesHaveTheSameFields) {
    EXPECT_EQ(qvlog::HeaderText(Format::Jsonl, kChannels), "");
    EXPECT_EQ(qvlog::RowText(Format::Jsonl, kChannels, SampleRow()),
              "{\"time\":\"2026-01-01T22:00:00.005Z\",\"101 \u00B0C\":23.1043,\"102 \u00B0C\":null,"
              "\"103 \u00B0C\":-0.5,\"flags\":\"102:over\",\"status\":\"ok\"}\n");
    const auto fields =
        qvlog::JsonObjectFields(qvlog::RowText(Format::Jsonl, kChannels, SampleRow()));
    ASSERT_TRUE(fields);
    std::vector<std::string> keys;
    for (const auto& field : *fields) {
        keys.push_back(field.key);
    }
    EXPECT_EQ(keys, qvlog::ColumnNames(kChannels));
}

TEST(LogFormat, StatusTextIsQuotedOrEscapedNeverBreaksTheLine) {
    qvlog::LogRow row = SampleRow();
    row.status = "failed: QV5318: Instrument error detected. -222,\"Data out of range\"; line 3";
    const std::string csv = qvlog::RowText(Format::Csv, kChannels, row);
    EXPECT_TRUE(csv.ends_with(",\"failed: QV5318: Instrument error detected. -222,\"\"Data out of "
                              "range\"\"; line 3\"\n"))
        << csv;
    const auto fields = qvlog::CsvFields(csv.substr(0, csv.size() - 1));
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 6u);
    EXPECT_EQ(fields->back(), row.status);
    const std::string json = qvlog::RowText(Format::Jsonl, kChannels, row);
    EXPECT_NE(json.find("\"status\":\"failed: QV5318: Instrument error detected. -222,\\\"Data out "
                        "of range\\\"; line 3\""),
              std::string::npos)
        << json;
    EXPECT_EQ(json.find('\n'), json.size() - 1);
}

TEST(LogFormat, NumbersAreExactWithAPointInAnyLocale) {
    GermanLocale german;
    if (!german.Active()) {
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine (scripts/test generates it)";
    }
    // The locale really is German: printf would write a comma.
    char check[32];
    std::snprintf(check, sizeof check, "%.1f", 1.5);
    ASSERT_STREQ(check, "1,5");
    EXPECT_EQ(qvlog::NumberText(23.1043), "23.1043");
    EXPECT_EQ(qvlog::NumberText(-200.0), "-200");
    EXPECT_EQ(qvlog::NumberText(1372.0), "1372");
    EXPECT_EQ(qvlog::NumberText(0.0001), "0.0001");
    EXPECT_EQ(qvlog::NumberText(0.1 + 0.2), "0.30000000000000004") << "never rounded";
    EXPECT_EQ(qvlog::RowText(Format::Csv, kChannels, SampleRow()),
              "2026-01-01T22:00:00.005Z,23.1043,,-0.5,102:over,ok\n");
    EXPECT_NE(qvlog::RowText(Format::Jsonl, kChannels, SampleRow()).find("23.1043"),
              std::string::npos);
    // Reading back is locale-free too.
    const auto read = qvlog::ReadLogText(qvlog::HeaderText(Format::Csv, kChannels) +
                                             qvlog::RowText(Format::Csv, kChannels, SampleRow()),
                                         "'x'");
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.data.rows.at(0).values.at(0), 23.1043);
}

TEST(LogFormat, TimesAreUtcWithMilliseconds) {
    struct Case {
        qvlog::SystemTime time;
        const char* text;
    };
    const std::vector<Case> cases{
        {qvlog::SystemTime(0s), "1970-01-01T00:00:00.000Z"},
        {qvlog::SystemTime(1'767'225'600s) + 22h + 5ms, "2026-01-01T22:00:00.005Z"},
        {qvlog::SystemTime(951'782'400s) + 999ms, "2000-02-29T00:00:00.999Z"},
        {qvlog::SystemTime(-1ms), "1969-12-31T23:59:59.999Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvlog::UtcText(c.time), c.text);
        EXPECT_EQ(qvlog::ParseUtcText(c.text),
                  std::chrono::time_point_cast<std::chrono::milliseconds>(c.time));
    }
    EXPECT_EQ(qvlog::ParseUtcText("2026-01-01T22:00:00Z"), qvlog::SystemTime(1'767'225'600s) + 22h);
    for (const char* bad : {"2026-01-01 22:00:00.000Z", "2026-01-01T22:00:00.000",
                            "2026-13-01T22:00:00Z", "2026-01-01T22:00:00.00Z", "", "yesterday"}) {
        EXPECT_FALSE(qvlog::ParseUtcText(bad)) << bad;
    }
}

TEST(LogFormat, JsonReaderTakesFlatObjectsOnly) {
    const auto fields = qvlog::JsonObjectFields(
        R"( {"a":"x\"y\u00b0\ud83d\ude00", "b":-1.5e3,"c":null,"d":true} )");
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 4u);
    EXPECT_EQ((*fields)[0].value.text, "x\"y\u00B0\U0001F600");
    EXPECT_EQ((*fields)[1].value.text, "-1.5e3");
    EXPECT_EQ((*fields)[2].value.kind, qvlog::JsonValue::Kind::Null);
    for (const char* bad : {"", "{", "{\"a\":}", "{\"a\":01}", "{\"a\":[1]}", "{\"a\":1,}",
                            "{\"a\":\"\\ud83d\"}", "{\"a\":1} x", "{a:1}"}) {
        EXPECT_FALSE(qvlog::JsonObjectFields(bad)) << bad;
    }
}

TEST(LogFormat, ALogReadsBackForTheChart) {
    qvlog::LogRow failed = SampleRow();
    failed.time += 1s;
    failed.readings = {std::nullopt, std::nullopt, std::nullopt};
    failed.flags = "";
    failed.status = "connection lost: hung up; reconnecting";
    for (const qvlog::FormatRow& row : qvlog::Formats()) {
        const Format format = row.format;
        const std::string text = qvlog::HeaderText(format, kChannels) +
                                 qvlog::RowText(format, kChannels, SampleRow()) + "not a row\n" +
                                 qvlog::RowText(format, kChannels, failed);
        const qvlog::ReadLog read = qvlog::ReadLogText(text, "'night'");
        ASSERT_EQ(read.error, "") << qvlog::FormatName(format);
        EXPECT_EQ(read.skipped, 1);
        EXPECT_EQ(read.data.channels, kChannels);
        ASSERT_EQ(read.data.rows.size(), 2u);
        EXPECT_EQ(read.data.rows[0].values[0], 23.1043);
        EXPECT_TRUE(std::isnan(read.data.rows[0].values[1]));
        EXPECT_FALSE(read.data.rows[0].failed);
        EXPECT_TRUE(read.data.rows[1].failed);
        EXPECT_EQ(read.data.rows[1].status, failed.status);
        EXPECT_EQ(read.data.rows[1].ms - read.data.rows[0].ms, 1000);
    }
    const qvlog::ReadLog other = qvlog::ReadLogText("date,value\n1,2\n", "'other.csv'");
    EXPECT_EQ(other.error, "'other.csv' is not a log of qv5318-log: its first line is "
                           "'date,value', not time, the channels' columns, flags and status");
    EXPECT_NE(qvlog::ReadLogText("", "'e'").error.find("is empty"), std::string::npos);
}

// A failed scan's status holds outside text (a path, an instrument's words): its quotes,
// commas and backslashes come back from either format as they were written.
TEST(LogFormat, AStatusWithQuotesCommasAndBackslashesReadsBackWhole) {
    qvlog::LogRow failed = SampleRow();
    failed.readings = {std::nullopt, std::nullopt, std::nullopt};
    failed.status = "lost: \"C:\\bench\\qv\", then \\x1b; reconnecting";
    for (Format format : {Format::Csv, Format::Jsonl}) {
        const qvlog::ReadLog read = qvlog::ReadLogText(
            qvlog::HeaderText(format, kChannels) + qvlog::RowText(format, kChannels, failed),
            "'night'");
        ASSERT_EQ(read.error, "") << qvlog::FormatName(format);
        EXPECT_EQ(read.skipped, 0) << qvlog::FormatName(format);
        ASSERT_EQ(read.data.rows.size(), 1u) << qvlog::FormatName(format);
        EXPECT_EQ(read.data.rows[0].status, failed.status) << qvlog::FormatName(format);
    }
}

} // namespace
