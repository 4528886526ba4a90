// The command line of `qv5318-log plot`: its options, the logs, then the chart's file.
#pragma once

#include "CommandLine.h"

#include <string>
#include <vector>

namespace qvlog {

// `arguments` with "plot" first.
CommandLine ParsePlot(const std::vector<std::string>& arguments);

} // namespace qvlog
