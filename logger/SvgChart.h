// The logged temperatures as an SVG chart: a time axis in UTC, a temperature axis in °C, one
// labelled line (a path) per channel broken where there is no reading, and a red mark under
// the plot for each failed scan. A long log is thinned to each pixel column's lowest and
// highest reading, so that the file stays small and the curves keep their extremes.
#pragma once

#include "ChartData.h"

#include <string>

namespace qvlog {

std::string SvgChart(const ChartData& data);

} // namespace qvlog
