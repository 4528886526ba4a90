// One row of the log: one scan, or one gap in the scanning.
#pragma once

#include "TimeText.h"

#include <optional>
#include <string>
#include <vector>

namespace qvlog {

struct LogRow {
    SystemTime time;                             // when the scan started
    std::vector<std::optional<double>> readings; // one per channel, in column order; nullopt: none
    std::string flags;                           // why a channel has no reading: "103:over"
    std::string status;                          // "ok", "ok; <note>", "failed: ...", ...
};

// The flag of a channel whose reading is over range, or whose thermocouple is open: the
// instrument reports both alike.
inline constexpr const char* kOverRangeFlag = "over";
// The flag of a channel the scan delivered no reading for.
inline constexpr const char* kMissingFlag = "missing";

// The beginnings of the status column's texts.
inline constexpr const char* kStatusOk = "ok";
inline constexpr const char* kStatusFailed = "failed: ";
inline constexpr const char* kStatusLost = "connection lost: ";

// The unit every reading is logged in (the logger sets the instrument to it).
inline constexpr const char* kUnit = "\u00B0C";

// The columns of a log of these channels: time, "101 °C", ..., flags, status.
std::vector<std::string> ColumnNames(const std::vector<int>& channels);

// The channel of a column name "101 °C", or nullopt.
std::optional<int> ChannelOfColumn(const std::string& name);

// The channels of a log's columns (time, "101 °C", ..., flags, status), or nullopt when the
// columns are not a log's.
std::optional<std::vector<int>> ChannelsOfColumns(const std::vector<std::string>& columns);

} // namespace qvlog
