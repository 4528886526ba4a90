#include "SvgChart.h"

#include "ChartFrame.h"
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

constexpr std::array<const char*, 10> kColours{"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                               "#9467bd", "#8c564b", "#e377c2", "#7f7f7f",
                                               "#bcbd22", "#17becf"};
// After ten channels the colours come round again, with another dash.
constexpr std::array<const char*, 4> kDashes{"", "7 3", "2 2", "9 3 2 3"};
// The failure marks' colour, which no channel has.
constexpr const char* kMarkColour = "#000000";
constexpr double kMarkHeight = 9;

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

// Every text of the chart carries its own fill and no stroke, so that no renderer strokes the
// glyphs with a stroke meant for lines.
std::string Text(double x, double y, const std::string& attributes, const std::string& content,
                 const char* fill = "#333333") {
    return "<text x=\"" + Coordinate(x) + "\" y=\"" + Coordinate(y) + "\" fill=\"" + fill +
           "\" stroke=\"none\"" + (attributes.empty() ? "" : " " + attributes) + ">" + content +
           "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& attributes) {
    return "<line x1=\"" + Coordinate(x1) + "\" y1=\"" + Coordinate(y1) + "\" x2=\"" +
           Coordinate(x2) + "\" y2=\"" + Coordinate(y2) + "\" " + attributes + "/>";
}

std::string Heading(const ChartData& data, const Frame& frame, const ChartView& view) {
    std::int64_t failed = 0;
    for (const ChartRow& row : data.rows) {
        failed += row.failed ? 1 : 0;
    }
    const auto when = [](std::int64_t ms) {
        return UtcDayText(TimeOf(ms)) + " " + UtcClockText(TimeOf(ms), true);
    };
    const std::string span = data.rows.empty() ? std::string("no scans")
                                               : when(data.rows.front().ms) + " to " +
                                                     when(data.rows.back().ms) + " UTC";
    const std::string heading = "Channels " + ChannelListText(data.channels) + ", " + span;
    std::string note = std::to_string(data.rows.size()) +
                       (data.rows.size() == 1 ? " scan" : " scans") + ", " +
                       std::to_string(failed) + " failed or lost";
    if (view.yMin || view.yMax) {
        note += "; readings outside the axis are not drawn";
    }
    std::string svg = "<title>" + Xml(heading) + "</title>\n";
    svg += "<style>text { font-family: DejaVu Sans, Verdana, sans-serif; }</style>\n";
    svg += "<rect width=\"960\" height=\"540\" fill=\"#ffffff\" stroke=\"none\"/>\n";
    svg += Text(frame.left, 24, "font-size=\"15\" font-weight=\"bold\"", Xml(heading), "#000000");
    svg += Text(frame.left, 42, "", note, "#555555");
    return svg;
}

std::string TemperatureAxisSvg(const Frame& frame) {
    std::string svg = "<g class=\"temperature-axis\">\n";
    const Axis& y = frame.y;
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(y.step) + 1e-9)));
    for (double tick = std::ceil(y.low / y.step - 1e-9) * y.step;
         frame.anyReading && tick <= y.high + y.step / 1000; tick += y.step) {
        svg += Line(frame.left, frame.Y(tick), frame.right, frame.Y(tick),
                    "stroke=\"#dddddd\" stroke-width=\"1\"");
        svg += Text(frame.left - 6, frame.Y(tick) + 4, "text-anchor=\"end\"",
                    Fixed(std::abs(tick) < y.step / 1000 ? 0.0 : tick, decimals));
    }
    svg += "</g>\n";
    svg += "<text transform=\"translate(18," + Coordinate((frame.top + frame.bottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\" fill=\"#000000\" stroke=\"none\">"
           "temperature (" +
           Xml(kUnit) + ")</text>\n";
    return svg;
}

std::string TimeAxisSvg(const Frame& frame) {
    std::string svg = "<g class=\"time-axis\">\n";
    const std::int64_t step = TimeStep(frame.last - frame.first);
    const bool seconds = step < 60'000;
    std::string previousDay;
    for (std::int64_t tick = (frame.first + step - 1) / step * step; tick <= frame.last;
         tick += step) {
        const double tx = frame.X(tick);
        svg += Line(tx, frame.top, tx, frame.bottom, "stroke=\"#dddddd\" stroke-width=\"1\"");
        const std::string day = UtcDayText(TimeOf(tick));
        std::string label = step >= 86'400'000 ? day : UtcClockText(TimeOf(tick), seconds);
        if (step < 86'400'000 && day != previousDay) {
            // The date under the first tick and under the first one of each new day.
            label += "<tspan x=\"" + Coordinate(tx) + "\" dy=\"14\">" + day + "</tspan>";
        }
        previousDay = day;
        svg += Text(tx, frame.bottom + 16, "text-anchor=\"middle\"", label);
    }
    svg += "</g>\n";
    svg += Text((frame.left + frame.right) / 2, kHeight - 8, "text-anchor=\"middle\"", "time (UTC)",
                "#000000");
    svg += "<rect class=\"plot-area\" x=\"" + Coordinate(frame.left) + "\" y=\"" +
           Coordinate(frame.top) + "\" width=\"" + Coordinate(frame.right - frame.left) +
           "\" height=\"" + Coordinate(frame.bottom - frame.top) +
           "\" fill=\"none\" stroke=\"#333333\" stroke-width=\"1\"/>\n";
    if (!frame.anyReading) {
        svg += Text((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2,
                    "text-anchor=\"middle\"", "no readings", "#555555");
    }
    return svg;
}

// A channel's colour and dash, the same in its line and in the legend.
std::string ChannelStroke(std::size_t c, double width) {
    const char* dash = kDashes[(c / kColours.size()) % kDashes.size()];
    return std::string("fill=\"none\" stroke=\"") + kColours[c % kColours.size()] +
           "\" stroke-width=\"" + Fixed(width, 1) + "\"" +
           (*dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : "");
}

// One path per channel, broken where a reading is missing or the logging paused.
std::string ChannelPaths(const ChartData& data, const Frame& frame) {
    const std::int64_t spacing = MedianSpacing(data.rows);
    const bool thin = data.rows.size() > static_cast<std::size_t>(2 * (frame.right - frame.left));
    std::string svg = "<g class=\"channels\">\n";
    for (std::size_t c = 0; c < data.channels.size(); ++c) {
        std::vector<std::vector<Point>> runs(1);
        for (std::size_t r = 0; r < data.rows.size(); ++r) {
            const ChartRow& row = data.rows[r];
            const double value = c < row.values.size() ? row.values[c] : NAN;
            const bool paused = r > 0 && spacing > 0 && row.ms - data.rows[r - 1].ms > 3 * spacing;
            if ((!frame.Shows(value) || paused) && !runs.back().empty()) {
                runs.emplace_back();
            }
            if (frame.Shows(value)) {
                runs.back().push_back({frame.X(row.ms), frame.Y(value)});
            }
        }
        const std::string label = std::to_string(data.channels[c]) + " " + kUnit;
        svg += "<path class=\"channel\" data-channel=\"" + std::to_string(data.channels[c]) +
               "\" " + ChannelStroke(c, 1.5) +
               " stroke-linejoin=\"round\" stroke-linecap=\"round\" d=\"" + PathData(runs, thin) +
               "\"><title>" + Xml(label) + "</title></path>\n";
    }
    svg += "</g>\n";
    return svg;
}

// A failure mark: a black triangle on the time axis, pointing up at the scan. No channel is
// black and none has markers, and a filled polygon with its own fill draws alike everywhere.
std::string Triangle(double x, double base) {
    return "<polygon points=\"" + Coordinate(x) + "," + Coordinate(base - kMarkHeight) + " " +
           Coordinate(x + kMarkHeight * 0.6) + "," + Coordinate(base) + " " +
           Coordinate(x - kMarkHeight * 0.6) + "," + Coordinate(base) + "\" fill=\"" + kMarkColour +
           "\" stroke=\"none\"/>";
}

// One mark per pixel column at most, with the time and status of the first failure there (and
// how many more) as its tooltip. Returns the marks and how many there are.
std::pair<std::string, std::size_t> FailureMarks(const ChartData& data, const Frame& frame) {
    std::map<long, std::pair<std::int64_t, const ChartRow*>> marks;
    for (const ChartRow& row : data.rows) {
        if (row.failed) {
            auto& mark = marks[static_cast<long>(std::floor(frame.X(row.ms)))];
            if (mark.first++ == 0) {
                mark.second = &row;
            }
        }
    }
    std::string svg = "<g class=\"failures\">\n";
    for (const auto& [column, mark] : marks) {
        std::string title = UtcText(TimeOf(mark.second->ms)) + " " + mark.second->status;
        if (mark.first > 1) {
            title += " (and " + std::to_string(mark.first - 1) + " more here)";
        }
        svg += "<g class=\"failed\" data-x=\"" + Coordinate(frame.X(mark.second->ms)) +
               "\"><title>" + Xml(title.substr(0, WholeUtf8Prefix(title, 300))) + "</title>" +
               Triangle(frame.X(mark.second->ms), frame.bottom) + "</g>\n";
    }
    svg += "</g>\n";
    return {svg, marks.size()};
}

// The legend: a swatch and the column's name per channel, and the failure mark when there is one.
std::string Legend(const ChartData& data, const Frame& frame, bool anyMark) {
    const std::size_t channels = data.channels.size();
    std::string svg = "<g class=\"legend\">\n";
    for (std::size_t c = 0; c < channels; ++c) {
        const double lx = frame.right + 14 + kLegendColumn * static_cast<double>(c / kLegendRows);
        const double ly = frame.top + 8 + 16 * static_cast<double>(c % kLegendRows);
        svg += Line(lx, ly, lx + 22, ly, ChannelStroke(c, 2));
        const bool read = std::any_of(data.rows.begin(), data.rows.end(), [c](const ChartRow& r) {
            return c < r.values.size() && std::isfinite(r.values[c]);
        });
        // A channel without a single reading is greyed, with a dash for its value.
        svg += Text(lx + 28, ly + 4, "",
                    Xml(std::to_string(data.channels[c]) + " " + kUnit + (read ? "" : " \u2013")),
                    read ? "#000000" : "#888888");
    }
    if (anyMark) {
        const double ly =
            frame.top + 8 + 16 * static_cast<double>(std::min(channels, kLegendRows)) + 8;
        svg += Triangle(frame.right + 25, ly + 3) +
               Text(frame.right + 42, ly + 2, "", "failed scan", "#000000");
    }
    svg += "</g>\n";
    return svg;
}

} // namespace

std::string SvgChart(const ChartData& data, const ChartView& view) {
    const Frame frame = FrameOf(data, view);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // One font family in the attribute (ImageMagick's renderer reads no list); browsers take
    // the list of the style sheet.
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"540\" "
           "viewBox=\"0 0 960 540\" font-family=\"DejaVu Sans\" font-size=\"12\">\n";
    svg += Heading(data, frame, view);
    svg += TemperatureAxisSvg(frame);
    svg += TimeAxisSvg(frame);
    svg += ChannelPaths(data, frame);
    const auto [marks, count] = FailureMarks(data, frame);
    svg += marks;
    svg += Legend(data, frame, count > 0);
    svg += "</svg>\n";
    return svg;
}

} // namespace qvlog
