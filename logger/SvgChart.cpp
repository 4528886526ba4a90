#include "SvgChart.h"

#include "LogRow.h"
#include "ScanSetup.h"
#include "Text.h"
#include "TimeText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>

namespace qvlog {
namespace {

constexpr double kWidth = 960;
constexpr double kHeight = 540;
constexpr double kLeft = 76;
constexpr double kTop = 52;
constexpr double kBottom = 68;
constexpr double kLegendColumn = 100;
constexpr std::size_t kLegendRows = 28;

constexpr std::array<const char*, 10> kColours{"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                               "#9467bd", "#8c564b", "#e377c2", "#7f7f7f",
                                               "#bcbd22", "#17becf"};
// After ten channels the colours come round again, with another dash.
constexpr std::array<const char*, 4> kDashes{"", "7 3", "2 2", "9 3 2 3"};

std::string Fixed(double value, int decimals) {
    char digits[64];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    return std::string(digits, result.ptr);
}

std::string Coordinate(double value) {
    return Fixed(std::round(value * 10) / 10, 1);
}

// Text for an XML attribute or element: escaped for a terminal first (no control characters),
// then for XML.
std::string Xml(std::string_view text) {
    std::string out;
    for (char c : Printable(text)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

struct Axis {
    double low;
    double high;
    double step;
};

// Round ticks (1, 2 or 5 times a power of ten) spanning low to high in about six steps.
Axis TemperatureAxis(double low, double high) {
    if (high - low < 0.1) {
        const double middle = (low + high) / 2;
        low = middle - 0.5;
        high = middle + 0.5;
    }
    const double raw = (high - low) / 6;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude * 10;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (magnitude * factor >= raw) {
            step = magnitude * factor;
            break;
        }
    }
    return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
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

SystemTime TimeOf(std::int64_t ms) {
    return SystemTime(std::chrono::milliseconds(ms));
}

// The typical spacing of the rows, to tell a pause in the logging from a scan interval.
std::int64_t MedianSpacing(const std::vector<ChartRow>& rows) {
    std::vector<std::int64_t> spacings;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        spacings.push_back(rows[i].ms - rows[i - 1].ms);
    }
    if (spacings.empty()) {
        return 0;
    }
    std::nth_element(spacings.begin(), spacings.begin() + spacings.size() / 2, spacings.end());
    return spacings[spacings.size() / 2];
}

struct Point {
    double x;
    double y;
};

// The path of one channel's points, cut into runs at the breaks; a long run is thinned to the
// lowest and highest point of each pixel column, in their order.
std::string PathData(const std::vector<std::vector<Point>>& runs, bool thin) {
    std::string d;
    for (const std::vector<Point>& run : runs) {
        std::vector<Point> kept;
        if (!thin) {
            kept = run;
        } else {
            for (std::size_t i = 0; i < run.size();) {
                const auto column = static_cast<long>(std::floor(run[i].x));
                std::size_t low = i;
                std::size_t high = i;
                std::size_t j = i;
                for (; j < run.size() && static_cast<long>(std::floor(run[j].x)) == column; ++j) {
                    // y grows downwards: the lowest temperature has the largest y.
                    if (run[j].y > run[low].y) {
                        low = j;
                    }
                    if (run[j].y < run[high].y) {
                        high = j;
                    }
                }
                kept.push_back(run[std::min(low, high)]);
                if (low != high) {
                    kept.push_back(run[std::max(low, high)]);
                }
                i = j;
            }
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            d += (d.empty() ? "M"
                  : i == 0  ? " M"
                            : " L") +
                 Coordinate(kept[i].x) + "," + Coordinate(kept[i].y);
        }
        if (kept.size() == 1) {
            d += " h0"; // a lone reading shows as a dot (round line caps)
        }
    }
    return d;
}

} // namespace

std::string SvgChart(const ChartData& data) {
    const std::size_t channels = data.channels.size();
    const std::size_t legendColumns =
        std::max<std::size_t>(1, (channels + kLegendRows - 1) / kLegendRows);
    const double right = kWidth - 16 - kLegendColumn * static_cast<double>(legendColumns);
    const double left = kLeft;
    const double top = kTop;
    const double bottom = kHeight - kBottom;

    double low = INFINITY;
    double high = -INFINITY;
    std::int64_t failed = 0;
    for (const ChartRow& row : data.rows) {
        failed += row.failed ? 1 : 0;
        for (double value : row.values) {
            if (std::isfinite(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
    }
    const bool anyReading = std::isfinite(low);
    const Axis y = anyReading ? TemperatureAxis(low, high) : Axis{0, 1, 1};
    std::int64_t first = data.rows.empty() ? 0 : data.rows.front().ms;
    std::int64_t last = data.rows.empty() ? 0 : data.rows.back().ms;
    if (last - first < 1000) {
        first -= 500;
        last += 500;
    }
    auto xOf = [&](std::int64_t ms) {
        return left +
               (right - left) * static_cast<double>(ms - first) / static_cast<double>(last - first);
    };
    auto yOf = [&](double value) {
        return bottom - (bottom - top) * (value - y.low) / (y.high - y.low);
    };

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"540\" "
           "viewBox=\"0 0 960 540\" font-family=\"DejaVu Sans, Verdana, sans-serif\" "
           "font-size=\"12\">\n";
    const std::string span = data.rows.empty()
                                 ? std::string("no scans")
                                 : UtcDayText(TimeOf(data.rows.front().ms)) + " " +
                                       UtcClockText(TimeOf(data.rows.front().ms), true) + " to " +
                                       UtcDayText(TimeOf(data.rows.back().ms)) + " " +
                                       UtcClockText(TimeOf(data.rows.back().ms), true) + " UTC";
    const std::string heading = "Channels " + ChannelListText(data.channels) + ", " + span;
    svg += "<title>" + Xml(heading) + "</title>\n";
    svg += "<rect width=\"960\" height=\"540\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + Coordinate(left) + "\" y=\"24\" font-size=\"15\" font-weight=\"bold\">" +
           Xml(heading) + "</text>\n";
    svg += "<text x=\"" + Coordinate(left) + "\" y=\"42\" fill=\"#555555\">" +
           std::to_string(data.rows.size()) + (data.rows.size() == 1 ? " scan" : " scans") + ", " +
           std::to_string(failed) + " failed or lost</text>\n";

    // Grid and temperature axis.
    svg += "<g class=\"temperature-axis\" stroke=\"#dddddd\">\n";
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(y.step) + 1e-9)));
    for (double tick = y.low; anyReading && tick <= y.high + y.step / 1000; tick += y.step) {
        const std::string ty = Coordinate(yOf(tick));
        svg += "<line x1=\"" + Coordinate(left) + "\" y1=\"" + ty + "\" x2=\"" + Coordinate(right) +
               "\" y2=\"" + ty + "\"/>";
        svg += "<text x=\"" + Coordinate(left - 6) + "\" y=\"" + Coordinate(yOf(tick) + 4) +
               "\" text-anchor=\"end\" stroke=\"none\" fill=\"#333333\">" +
               Fixed(std::abs(tick) < y.step / 1000 ? 0.0 : tick, decimals) + "</text>\n";
    }
    svg += "</g>\n";
    svg += "<text transform=\"translate(18," + Coordinate((top + bottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">temperature (" + Xml(kUnit) + ")</text>\n";

    // Time axis.
    svg += "<g class=\"time-axis\" stroke=\"#dddddd\">\n";
    const std::int64_t step = TimeStep(last - first);
    const bool seconds = step < 60'000;
    std::int64_t tick = (first + step - 1) / step * step;
    std::string previousDay;
    for (; tick <= last; tick += step) {
        const std::string tx = Coordinate(xOf(tick));
        svg += "<line x1=\"" + tx + "\" y1=\"" + Coordinate(top) + "\" x2=\"" + tx + "\" y2=\"" +
               Coordinate(bottom) + "\"/>";
        const std::string day = UtcDayText(TimeOf(tick));
        svg += "<text x=\"" + tx + "\" y=\"" + Coordinate(bottom + 16) +
               "\" text-anchor=\"middle\" stroke=\"none\" fill=\"#333333\">" +
               (step >= 86'400'000 ? day : UtcClockText(TimeOf(tick), seconds));
        if (step < 86'400'000 && day != previousDay) {
            // The date under the first tick and under the first one of each new day.
            svg += "<tspan x=\"" + tx + "\" dy=\"14\">" + day + "</tspan>";
        }
        previousDay = day;
        svg += "</text>\n";
    }
    svg += "</g>\n";
    svg += "<text x=\"" + Coordinate((left + right) / 2) + "\" y=\"" + Coordinate(kHeight - 8) +
           "\" text-anchor=\"middle\">time (UTC)</text>\n";
    svg += "<rect class=\"plot-area\" x=\"" + Coordinate(left) + "\" y=\"" + Coordinate(top) +
           "\" width=\"" + Coordinate(right - left) + "\" height=\"" + Coordinate(bottom - top) +
           "\" fill=\"none\" stroke=\"#333333\"/>\n";
    if (!anyReading) {
        svg += "<text x=\"" + Coordinate((left + right) / 2) + "\" y=\"" +
               Coordinate((top + bottom) / 2) +
               "\" text-anchor=\"middle\" fill=\"#555555\">no readings</text>\n";
    }

    // One path per channel, broken where a reading is missing or the logging paused.
    const std::int64_t spacing = MedianSpacing(data.rows);
    const bool thin = data.rows.size() > static_cast<std::size_t>(2 * (right - left));
    svg += "<g class=\"channels\" fill=\"none\" stroke-width=\"1.5\" stroke-linejoin=\"round\" "
           "stroke-linecap=\"round\">\n";
    for (std::size_t c = 0; c < channels; ++c) {
        std::vector<std::vector<Point>> runs(1);
        for (std::size_t r = 0; r < data.rows.size(); ++r) {
            const ChartRow& row = data.rows[r];
            const double value = c < row.values.size() ? row.values[c] : NAN;
            const bool paused = r > 0 && spacing > 0 && row.ms - data.rows[r - 1].ms > 3 * spacing;
            if ((!std::isfinite(value) || paused) && !runs.back().empty()) {
                runs.emplace_back();
            }
            if (std::isfinite(value)) {
                runs.back().push_back({xOf(row.ms), yOf(value)});
            }
        }
        const std::string label = std::to_string(data.channels[c]) + " " + kUnit;
        const char* dash = kDashes[(c / kColours.size()) % kDashes.size()];
        svg += "<path class=\"channel\" data-channel=\"" + std::to_string(data.channels[c]) +
               "\" stroke=\"" + kColours[c % kColours.size()] + "\"" +
               (*dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") + " d=\"" +
               PathData(runs, thin) + "\"><title>" + Xml(label) + "</title></path>\n";
    }
    svg += "</g>\n";

    // A red mark under the plot for each failed scan (one per pixel column at most).
    std::map<long, std::pair<std::int64_t, const ChartRow*>> marks;
    for (const ChartRow& row : data.rows) {
        if (row.failed) {
            auto& mark = marks[static_cast<long>(std::floor(xOf(row.ms)))];
            if (mark.first++ == 0) {
                mark.second = &row;
            }
        }
    }
    svg += "<g class=\"failures\" stroke=\"#d62728\" stroke-width=\"2\">\n";
    for (const auto& [column, mark] : marks) {
        const std::string mx = Coordinate(xOf(mark.second->ms));
        std::string title = UtcText(TimeOf(mark.second->ms)) + " " + mark.second->status;
        if (mark.first > 1) {
            title += " (and " + std::to_string(mark.first - 1) + " more here)";
        }
        svg += "<line class=\"failed\" x1=\"" + mx + "\" y1=\"" + Coordinate(bottom - 8) +
               "\" x2=\"" + mx + "\" y2=\"" + Coordinate(bottom) + "\"><title>" +
               Xml(title.substr(0, WholeUtf8Prefix(title, 300))) + "</title></line>\n";
    }
    svg += "</g>\n";

    // The legend: a swatch and the column's name per channel, and the failure mark.
    svg += "<g class=\"legend\">\n";
    for (std::size_t c = 0; c < channels; ++c) {
        const double lx = right + 14 + kLegendColumn * static_cast<double>(c / kLegendRows);
        const double ly = top + 8 + 16 * static_cast<double>(c % kLegendRows);
        const char* dash = kDashes[(c / kColours.size()) % kDashes.size()];
        svg += "<line x1=\"" + Coordinate(lx) + "\" y1=\"" + Coordinate(ly) + "\" x2=\"" +
               Coordinate(lx + 22) + "\" y2=\"" + Coordinate(ly) + "\" stroke=\"" +
               kColours[c % kColours.size()] + "\" stroke-width=\"2\"" +
               (*dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") + "/>";
        const bool read = std::any_of(data.rows.begin(), data.rows.end(), [c](const ChartRow& r) {
            return c < r.values.size() && std::isfinite(r.values[c]);
        });
        // A channel without a single reading is greyed, with a dash for its value.
        svg += "<text x=\"" + Coordinate(lx + 28) + "\" y=\"" + Coordinate(ly + 4) + "\"" +
               (read ? "" : " fill=\"#888888\"") + ">" +
               Xml(std::to_string(data.channels[c]) + " " + kUnit + (read ? "" : " \u2013")) +
               "</text>\n";
    }
    if (!marks.empty()) {
        const double ly = top + 8 + 16 * static_cast<double>(std::min(channels, kLegendRows)) + 8;
        svg += "<line x1=\"" + Coordinate(right + 25) + "\" y1=\"" + Coordinate(ly - 6) +
               "\" x2=\"" + Coordinate(right + 25) + "\" y2=\"" + Coordinate(ly + 2) +
               "\" stroke=\"#d62728\" stroke-width=\"2\"/><text x=\"" + Coordinate(right + 42) +
               "\" y=\"" + Coordinate(ly + 2) + "\">failed scan</text>\n";
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

} // namespace qvlog
