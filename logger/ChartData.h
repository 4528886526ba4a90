// What the chart draws: per row its time, whether the scan failed, and a reading per channel.
#pragma once

#include "LogRow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvlog {

struct ChartRow {
    std::int64_t ms = 0;        // milliseconds since 1970 (UTC)
    bool failed = false;        // a failed scan or a gap: its status was not "ok"
    std::vector<double> values; // one per channel, NaN where there is no reading
    std::string status;
};

struct ChartData {
    std::vector<int> channels;
    std::vector<ChartRow> rows; // in time order
};

// A row of the log as the chart keeps it.
ChartRow ChartRowOf(const LogRow& row);

struct ReadLog {
    ChartData data;
    std::int64_t skipped = 0; // lines that are not rows (after the first)
    std::string error;        // why the file cannot be drawn at all
};

// Reads a log qv5318-log wrote, CSV or JSON Lines (told apart by its first line). `name` is the
// file as messages show it.
ReadLog ReadLogText(std::string_view text, const std::string& name);

// Several logs as one (daily files of a night, say): the channels of all of them in the order
// they first come, every row in time order, a reading where its log has the channel.
ChartData MergeChartData(const std::vector<ChartData>& logs);

// What to draw of a log: the channels in the order given (empty: all), the rows from `fromMs`
// to `toMs` (both included).
struct ChartSelection {
    std::vector<int> channels;
    std::optional<std::int64_t> fromMs;
    std::optional<std::int64_t> toMs;
};
struct SelectedChart {
    ChartData data;
    std::string error; // a channel the log does not have
};
SelectedChart SelectChartData(const ChartData& data, const ChartSelection& selection);

} // namespace qvlog
