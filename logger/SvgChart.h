// The logged temperatures as an SVG chart: a time axis in UTC, a temperature axis in °C that
// fits the readings, one labelled line (a path) per channel broken where there is no reading, a
// black triangle on the time axis for each failed scan, and a legend. Plain SVG: every shape
// carries its own colours, so browsers, rsvg and ImageMagick's own renderer draw it alike. A long
// log is thinned to each pixel column's lowest and highest reading, so that the file stays small
// and the curves keep their extremes.
#pragma once

#include "ChartData.h"

#include <optional>
#include <string>

namespace qvlog {

// The temperature axis' ends when the user gives them; the axis fits the readings otherwise.
struct ChartView {
    std::optional<double> yMin;
    std::optional<double> yMax;
};

std::string SvgChart(const ChartData& data, const ChartView& view = {});

} // namespace qvlog
