/*
 * Lays out one chart before it is drawn. FrameOf makes room for the legend, finds the range of the
 * finite readings, has TemperatureAxis turn it into axis ends and a round step, and takes the time
 * ends from the outer rows, which must be in time order. TimeStep stands apart and picks from a
 * fixed ladder.
 */
#include "ChartFrame.h"

#include <algorithm>
#include <array>

namespace qvlog {

Axis TemperatureAxis(double low, double high, const ChartView& view) {
    if (view.yMin && view.yMax) {
        low = *view.yMin;
        high = *view.yMax;
    } else {
        // A range of zero would leave the step without a usable logarithm, so a narrow one becomes
        // a degree around its middle: 20.0 to 20.0 gives 19.5 to 20.5.
        if (high - low < 0.1) {
            const double middle = (low + high) / 2;
            low = middle - 0.5;
            high = middle + 0.5;
        }
        const double room = (high - low) * 0.04;
        low = view.yMin.value_or(low - room);
        high = view.yMax.value_or(high + room);
    }
    // Example: 19.6 to 30.4 gives raw 1.8 and magnitude 1; factor 1 is too small, so the step is
    // 2.
    const double raw = (high - low) / 6;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude * 10;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (magnitude * factor >= raw) {
            step = magnitude * factor;
            break;
        }
    }
    return {low, high, step};
}

// A tick step in milliseconds that gives at most eight ticks across the span.
std::int64_t TimeStep(std::int64_t span) {
    constexpr std::array<std::int64_t, 21> kSteps{
        1'000,      2'000,      5'000,      10'000,     15'000,      30'000,      60'000,
        120'000,    300'000,    600'000,    900'000,    1'800'000,   3'600'000,   7'200'000,
        10'800'000, 21'600'000, 43'200'000, 86'400'000, 172'800'000, 604'800'000, 2'592'000'000};
    for (std::int64_t step : kSteps) {
        if (span / step <= 8) {
            return step;
        }
    }
    return kSteps.back();
}

Frame FrameOf(const ChartData& data, const ChartView& view) {
    Frame frame;
    // Rounds up: 40 channels take two columns of 28.
    const std::size_t legendColumns =
        std::max<std::size_t>(1, (data.channels.size() + kLegendRows - 1) / kLegendRows);
    frame.right = kWidth - 16 - kLegendColumn * static_cast<double>(legendColumns);
    double low = INFINITY;
    double high = -INFINITY;
    for (const ChartRow& row : data.rows) {
        for (double value : row.values) {
            if (std::isfinite(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
    }
    frame.anyReading = std::isfinite(low);
    if (frame.anyReading || (view.yMin && view.yMax)) {
        frame.y = TemperatureAxis(frame.anyReading ? low : *view.yMin,
                                  frame.anyReading ? high : *view.yMax, view);
    }
    frame.first = data.rows.empty() ? 0 : data.rows.front().ms;
    frame.last = data.rows.empty() ? 0 : data.rows.back().ms;
    // A single row would otherwise make Frame::X divide by zero.
    if (frame.last - frame.first < 1000) {
        frame.first -= 500;
        frame.last += 500;
    }
    return frame;
}

} // namespace qvlog
