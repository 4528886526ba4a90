// Where the parts of the chart go: the picture's size and margins, the temperature axis that
// fits the readings, the time axis' tick step, and the scales from times and readings to points.
#pragma once

#include "ChartData.h"
#include "SvgChart.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qvlog {

inline constexpr double kWidth = 960;
inline constexpr double kHeight = 540;
inline constexpr double kLeft = 76;
inline constexpr double kTop = 52;
inline constexpr double kBottom = 68;
inline constexpr double kLegendColumn = 100;
inline constexpr std::size_t kLegendRows = 28;

struct Axis {
    double low; // the axis' ends: the readings' range with a little room
    double high;
    double step; // between round ticks (1, 2 or 5 times a power of ten) inside the ends
};

// An axis that fits the readings from low to high, so that close channels stay apart; or one
// from the limits the user gave.
Axis TemperatureAxis(double low, double high, const ChartView& view);
// A tick step in milliseconds that gives at most eight ticks across the span.
std::int64_t TimeStep(std::int64_t span);

// Where the parts of the chart go, and the scales from times and readings to the picture.
struct Frame {
    double left = kLeft;
    double right = 0;
    double top = kTop;
    double bottom = kHeight - kBottom;
    Axis y{0, 1, 1};
    bool anyReading = false;
    std::int64_t first = 0; // the time axis' ends, in ms
    std::int64_t last = 0;

    double X(std::int64_t ms) const {
        return left +
               (right - left) * static_cast<double>(ms - first) / static_cast<double>(last - first);
    }
    double Y(double value) const {
        return bottom - (bottom - top) * (value - y.low) / (y.high - y.low);
    }
    // Readings outside the axis (--ymin, --ymax) are not drawn: the line breaks there.
    bool Shows(double value) const {
        return std::isfinite(value) && value >= y.low && value <= y.high;
    }
};

Frame FrameOf(const ChartData& data, const ChartView& view);

} // namespace qvlog
