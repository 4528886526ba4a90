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

// Writes the text as the file at `path`: a new file beside it renamed into place, so that a
// reader never sees half a chart; a path that is not a regular file (a pipe, /dev/stdout) is
// written directly. Returns why it failed, or "".
std::string WriteWholeFile(const std::string& path, const std::string& text);

} // namespace qvlog
