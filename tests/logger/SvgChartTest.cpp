// The chart, parsed by Python's XML parser: one labelled line per channel, breaks where scans
// failed or the logging paused, failure marks, escaped text, and a bounded size for long logs.
#include "SvgChart.h"

#include "ShellCommand.h"
#include "TempFolder.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Runs a check script (check_svg.py unless told) on the chart; returns its exit status and
// what it printed.
std::pair<int, std::string> Check(const std::string& svg, const std::string& arguments,
                                  const char* script = CHECK_SVG_SCRIPT) {
    if (std::string(PYTHON3_EXECUTABLE).empty()) {
        return {-2, "python3 not found when the build was configured"};
    }
    test_files::TempFolder folder;
    const std::string path = folder.Write("chart.svg", svg);
    using test_files::ShellQuoted;
    const test_files::ShellRun run =
        test_files::RunShell(ShellQuoted(PYTHON3_EXECUTABLE) + " " + ShellQuoted(script) + " " +
                             ShellQuoted(path) + " " + arguments + " 2>&1");
    return {run.status, run.out};
}

// Status 77: a renderer the check needs is missing.
#define EXPECT_CHART(svg, ...)                                                                     \
    do {                                                                                           \
        const auto [status, output] = Check(svg, __VA_ARGS__);                                     \
        if (status == -2 || status == 77) {                                                        \
            GTEST_SKIP() << output;                                                                \
        }                                                                                          \
        EXPECT_EQ(status, 0) << output;                                                            \
    } while (false)

qvlog::ChartRow Row(std::int64_t second, std::vector<double> values, std::string status = "") {
    qvlog::ChartRow row;
    row.ms = 1'767'225'600'000 + second * 1000;
    row.values = std::move(values);
    row.failed = !status.empty();
    row.status = std::move(status);
    return row;
}

TEST(SvgChart, OneLabelledLinePerChannelBrokenWhereScansFailed) {
    qvlog::ChartData data;
    data.channels = {101, 102, 103};
    for (int s = 0; s < 20; ++s) {
        data.rows.push_back(Row(s, {20.0 + s * 0.1, 30.0 - s * 0.2, s % 2 ? NAN : 25.0}));
    }
    // A failed scan at 20 s and a lost connection at 21 s; back from 30 s on.
    data.rows.push_back(Row(20, {NAN, NAN, NAN}, "failed: QV5318: Instrument error"));
    data.rows.push_back(Row(21, {NAN, NAN, NAN}, "connection lost: <hung up> & \x1b[31m"));
    for (int s = 30; s < 40; ++s) {
        data.rows.push_back(Row(s, {21.0, 29.0, NAN}));
    }
    const std::string svg = qvlog::SvgChart(data);
    // 103 has a reading every other scan: ten dots.
    EXPECT_CHART(svg, "101,102,103 101=2,102=2,103=10 2");
    EXPECT_NE(svg.find("connection lost: &lt;hung up&gt; &amp; \\x1b[31m"), std::string::npos);
    EXPECT_EQ(svg.find('\x1b'), std::string::npos);
}

TEST(SvgChart, APauseInTheLoggingBreaksTheLines) {
    // Two runs appended to one file, an hour apart, with nothing in between.
    qvlog::ChartData data;
    data.channels = {104};
    for (int s = 0; s < 10; ++s) {
        data.rows.push_back(Row(s, {31.5}));
        data.rows.push_back(Row(3600 + s, {31.7}));
    }
    std::stable_sort(data.rows.begin(), data.rows.end(),
                     [](const auto& a, const auto& b) { return a.ms < b.ms; });
    EXPECT_CHART(qvlog::SvgChart(data), "104 104=2 0");
}

TEST(SvgChart, EmptyAndFlatLogsStillDraw) {
    qvlog::ChartData none;
    none.channels = {101, 102};
    const std::string empty = qvlog::SvgChart(none);
    EXPECT_CHART(empty, "101,102 101=0,102=0 0");
    EXPECT_NE(empty.find("no readings"), std::string::npos);
    qvlog::ChartData one;
    one.channels = {101};
    one.rows.push_back(Row(0, {23.0}));
    EXPECT_CHART(qvlog::SvgChart(one), "101 101=1 0");
}

TEST(SvgChart, ALongLogIsThinnedButKeepsItsExtremes) {
    // A week at 10 s on 40 channels: 60480 rows.
    qvlog::ChartData data;
    for (int c = 101; c <= 140; ++c) {
        data.channels.push_back(c);
    }
    for (int s = 0; s < 60'480; ++s) {
        std::vector<double> values(40, 23.0 + std::sin(s / 500.0));
        if (s == 31'000) {
            values[0] = 80.0; // one spike that must stay visible
        }
        data.rows.push_back(Row(s * 10, values));
    }
    const std::string svg = qvlog::SvgChart(data);
    EXPECT_LT(svg.size(), 3'000'000u) << "a few thousand points per line at most";
    std::string channels;
    for (int c = 101; c <= 140; ++c) {
        channels += (channels.empty() ? "" : ",") + std::to_string(c);
    }
    EXPECT_CHART(svg, channels + " 101=1 0");
    // The spike stays on the chart: the axis reaches up past 80.
    EXPECT_NE(svg.find(">80</text>"), std::string::npos);
}

// The y of each channel's first point, from the chart's text.
std::vector<double> FirstYs(const std::string& svg) {
    std::vector<double> ys;
    for (std::size_t at = 0; (at = svg.find("class=\"channel\"", at)) != std::string::npos; ++at) {
        const std::size_t d = svg.find(" d=\"M", at);
        const std::size_t comma = svg.find(',', d);
        ys.push_back(std::stod(svg.substr(comma + 1, 8)));
    }
    return ys;
}

TEST(SvgChart, TheAxisFitsTheReadingsSoCloseChannelsStayApart) {
    struct Case {
        std::vector<double> values; // one steady reading per channel
        double apart;               // the least distance in pixels between the first two lines
    };
    const std::vector<Case> cases{
        {{22.5, 23.5, 23.8}, 200}, // a degree is half the plot's height
        {{22.5, 23.5, 64.8}, 8},   // a degree of 42 still shows
        {{-180.0, -179.0}, 300},   // below zero too
        {{1000.0, 1000.05}, 15},   // a flat log gets a degree of room
    };
    for (const Case& c : cases) {
        qvlog::ChartData data;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            data.channels.push_back(101 + static_cast<int>(i));
        }
        for (int s = 0; s < 30; ++s) {
            data.rows.push_back(Row(s, c.values));
        }
        const std::string svg = qvlog::SvgChart(data);
        const std::vector<double> ys = FirstYs(svg);
        ASSERT_EQ(ys.size(), c.values.size());
        EXPECT_GE(std::abs(ys[0] - ys[1]), c.apart) << c.values[0] << " and " << c.values[1];
        for (double y : ys) {
            EXPECT_GT(y, 52.0) << "inside the plot area";
            EXPECT_LT(y, 472.0) << "inside the plot area";
        }
    }
}

TEST(SvgChart, AxisLimitsGivenAreKeptAndLinesBreakOutsideThem) {
    qvlog::ChartData data;
    data.channels = {101, 102};
    for (int s = 0; s < 30; ++s) {
        // 102 rises from 20 to 34.5 and leaves the axis at 30.
        data.rows.push_back(Row(s, {22.0 + (s == 15 ? 10.0 : 0.0), 20.0 + s * 0.5}));
    }
    const std::string svg = qvlog::SvgChart(data, {21.0, 30.0});
    // 101 leaves the axis once (one spike): two runs; 102 runs until it reaches 30.
    EXPECT_CHART(svg, "101,102 101=2,102=1 0");
    EXPECT_NE(svg.find(">22</text>"), std::string::npos) << "ticks inside the limits";
    EXPECT_NE(svg.find(">30</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">32</text>"), std::string::npos);
    EXPECT_NE(svg.find("readings outside the axis are not drawn"), std::string::npos);
    // One limit alone: the other end fits the readings.
    EXPECT_NE(qvlog::SvgChart(data, {0.0, std::nullopt}).find(">0</text>"), std::string::npos);
}

TEST(SvgChart, FailureMarksAndLinesLookTheSameInTwoRenderers) {
    // Three channels well apart, a failed scan and a lost connection, far enough apart in time
    // to be two marks.
    qvlog::ChartData data;
    data.channels = {101, 102, 103, 104};
    for (int s = 0; s < 60; ++s) {
        if (s == 20) {
            data.rows.push_back(Row(s, {NAN, NAN, NAN, NAN}, "failed: QV5318: Instrument error"));
        } else if (s == 40) {
            data.rows.push_back(Row(s, {NAN, NAN, NAN, NAN}, "connection lost: hung up"));
        } else {
            data.rows.push_back(Row(s, {22.0, 26.0, 30.0, 34.0}));
        }
    }
    const std::string svg = qvlog::SvgChart(data);
    EXPECT_CHART(svg, "101,102,103,104 101=3,102=3,103=3,104=3 2");
    EXPECT_CHART(svg, "", CHECK_RENDER_SCRIPT);
}

TEST(ChartData, LogsPutTogetherAndSelected) {
    // Two daily files, the second with a channel more, read in the wrong order.
    qvlog::ChartData evening;
    evening.channels = {101, 102};
    evening.rows = {Row(0, {21.0, 22.0}), Row(10, {21.1, 22.1})};
    qvlog::ChartData morning;
    morning.channels = {102, 103};
    morning.rows = {Row(86'400, {22.5, 30.0}), Row(86'410, {22.6, 30.1}, "failed: x")};
    const qvlog::ChartData night = qvlog::MergeChartData({morning, evening});
    EXPECT_EQ(night.channels, (std::vector<int>{102, 103, 101}));
    ASSERT_EQ(night.rows.size(), 4u);
    EXPECT_EQ(night.rows[0].ms, evening.rows[0].ms) << "in time order";
    EXPECT_EQ(night.rows[0].values[0], 22.0);
    EXPECT_TRUE(std::isnan(night.rows[0].values[1])) << "the evening had no 103";
    EXPECT_EQ(night.rows[0].values[2], 21.0);
    EXPECT_EQ(night.rows[2].values[1], 30.0);
    EXPECT_TRUE(night.rows[3].failed);

    struct Case {
        qvlog::ChartSelection selection;
        std::vector<int> channels;
        std::vector<std::int64_t> seconds; // of the rows kept
        const char* error;
    };
    const std::int64_t day = 1'767'225'600'000;
    const std::vector<Case> cases{
        {{}, {102, 103, 101}, {0, 10, 86'400, 86'410}, ""},
        {{{101, 103}, std::nullopt, std::nullopt}, {101, 103}, {0, 10, 86'400, 86'410}, ""},
        {{{}, day + 10'000, std::nullopt}, {102, 103, 101}, {10, 86'400, 86'410}, ""},
        {{{}, std::nullopt, day + 86'400'000}, {102, 103, 101}, {0, 10, 86'400}, ""},
        {{{103}, day + 11'000, day + 86'400'000}, {103}, {86'400}, ""},
        {{{104}, std::nullopt, std::nullopt},
         {},
         {},
         "the log has no channel 104 (it has 102:103,101)"},
    };
    for (const Case& c : cases) {
        const qvlog::SelectedChart selected = qvlog::SelectChartData(night, c.selection);
        EXPECT_EQ(selected.error, c.error);
        EXPECT_EQ(selected.data.channels, c.channels) << c.error;
        std::vector<std::int64_t> seconds;
        for (const qvlog::ChartRow& row : selected.data.rows) {
            seconds.push_back((row.ms - day) / 1000);
            EXPECT_EQ(row.values.size(), c.channels.size());
        }
        EXPECT_EQ(seconds, c.seconds);
    }
}

} // namespace
