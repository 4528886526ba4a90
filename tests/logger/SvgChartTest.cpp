// The chart, parsed by Python's XML parser: one labelled line per channel, breaks where scans
// failed or the logging paused, failure marks, escaped text, and a bounded size for long logs.
#include "SvgChart.h"

#include "TempFolder.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// Runs check_svg.py on the chart; returns its exit status and what it printed.
std::pair<int, std::string> Check(const std::string& svg, const std::string& arguments) {
    if (std::string(PYTHON3_EXECUTABLE).empty()) {
        return {-2, "python3 not found when the build was configured"};
    }
    test_files::TempFolder folder;
    const std::string path = folder.Write("chart.svg", svg);
    const std::string command = std::string("'") + PYTHON3_EXECUTABLE + "' '" + CHECK_SVG_SCRIPT +
                                "' '" + path + "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> chunk{};
    while (pipe != nullptr && std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
        output += chunk.data();
    }
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

#define EXPECT_CHART(svg, arguments)                                                               \
    do {                                                                                           \
        const auto [status, output] = Check(svg, arguments);                                       \
        if (status == -2) {                                                                        \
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
    // The spike is the top of the axis: 80 rounds the axis up to 80.
    EXPECT_NE(svg.find(">80</text>"), std::string::npos);
}

} // namespace
