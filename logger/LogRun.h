// The two things qv5318-log does, wired to the process: log (the loop with the driver, the
// output, the signals and the progress line) and plot (log files into a chart).
#pragma once

#include "CommandLine.h"

namespace qvlog {

// Exit status: 0 done or stopped, 1 failed.
int RunLog(const LogOptions& options);
int RunPlot(const PlotOptions& plot);

} // namespace qvlog
