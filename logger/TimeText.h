// Wall-clock times in logs: ISO 8601 in UTC with milliseconds, 2026-05-01T22:00:00.125Z.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qvlog {

using SystemTime = std::chrono::system_clock::time_point;

std::string UtcText(SystemTime time);

// Reads UtcText's form back (the milliseconds may be left out); nullopt for anything else.
std::optional<SystemTime> ParseUtcText(std::string_view text);

// Parts of UtcText for the chart's axis: "22:00:05", "22:00", and the day "2026-05-01".
std::string UtcClockText(SystemTime time, bool withSeconds);
std::string UtcDayText(SystemTime time);

} // namespace qvlog
