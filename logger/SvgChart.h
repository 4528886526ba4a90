// The logged temperatures as an SVG chart: a time axis in UTC, a temperature axis in °C, one
// labelled line (a path) per channel broken where there is no reading, and a red mark under
// the plot for each failed scan. A long log is thinned to each pixel column's lowest and
// highest reading, so that the file stays small and the curves keep their extremes.
#pragma once

#include "ChartData.h"

#include <string>

namespace qvlog {

std::string SvgChart(const ChartData& data);

// Writes the text as the file at `path`: a new file beside it renamed into place, so that a
// reader never sees half a chart; a path that is not a regular file (a pipe, /dev/stdout) is
// written directly. Returns why it failed, or "".
std::string WriteWholeFile(const std::string& path, const std::string& text);

} // namespace qvlog
