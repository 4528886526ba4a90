// The latest scan for a monitoring system: Prometheus's text exposition format, written whole
// after each scan into a file that node_exporter's textfile collector reads (a folder of *.prom
// files). The names are in qv5318-log(1).
#pragma once

#include "LogRow.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvlog {

struct ScanCounts {
    std::int64_t scans = 0;  // rows logged since the logger started
    std::int64_t failed = 0; // of them, scans that failed and connections lost
};

// The file's text: each channel's reading of `row` (NaN where it has none: over range, an open
// thermocouple, a failed scan), when the scan started and the counts, each metric with its HELP
// and TYPE lines.
std::string MetricsText(const std::vector<int>& channels, const LogRow& row,
                        const ScanCounts& counts);

// Whether a row is of a scan that worked (its status begins with "ok").
bool ScanWorked(const LogRow& row);

} // namespace qvlog
