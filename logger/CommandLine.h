// qv5318-log's command line: options into a plain struct, or the reason they cannot be one.
#pragma once

#include "Duration.h"
#include "LogFormat.h"
#include "ScanSetup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvlog {

struct LogOptions {
    ScanSetup setup = DefaultScanSetup();
    Milliseconds interval{10'000};
    std::optional<std::int64_t> count;
    std::optional<Milliseconds> duration;
    std::string output; // empty: standard output; may hold TimedName.h's fields
    Format format = Format::Csv;
    bool quiet = false;
    std::string plot;               // the chart to draw at the end; empty: none
    std::string metrics;            // the file of the latest scan for Prometheus; empty: none
    Milliseconds retryMax{1'000};   // the longest wait between attempts to connect
    bool waitForInstrument = false; // wait for an instrument that does not open at the start
};

// What plot draws: one or more logs as one chart, of the channels and times asked for.
struct PlotOptions {
    std::vector<std::string> logs;      // read in turn, their rows put together in time order
    std::string svg;                    // the chart to write
    std::vector<int> channels;          // empty: every channel of the logs
    std::optional<std::int64_t> fromMs; // rows from this time on (ms since 1970, UTC)
    std::optional<std::int64_t> toMs;   // rows up to this time
    std::optional<double> yMin;         // the temperature axis' ends; fitted when not given
    std::optional<double> yMax;
};

struct CommandLine {
    enum class Action { Log, Plot, Help, Version } action = Action::Log;
    LogOptions options; // for Log
    PlotOptions plot;   // for Plot
    std::string error;  // a usage error, one line; empty when the command line is good
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string HelpText();
std::string VersionText();

// The limits of --interval and --duration.
inline constexpr Milliseconds kShortestInterval{100};
inline constexpr Milliseconds kLongestInterval{24 * 3'600'000};
inline constexpr Milliseconds kLongestDuration{10'000LL * 3'600'000};
// The limits of --retry-max.
inline constexpr Milliseconds kShortestRetryMax{100};
inline constexpr Milliseconds kLongestRetryMax{3'600'000};

} // namespace qvlog
