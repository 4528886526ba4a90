/*
 * Reads the arguments of plot into a CommandLine in one pass from left to right. Options are
 * looked up in a table whose functions check the value and store it in PlotOptions; other words
 * are gathered as files, the last of which becomes the chart. Checks that compare two values, such
 * as the order of the limits, wait until the pass is over. A problem is put into the result's
 * error, and one found during the pass ends it.
 */
#include "PlotCommandLine.h"

#include "Text.h"
#include "TimeText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qvlog {
namespace {

// A time for --from and --to: the log's own form, or shorter (2026-12-25, 2026-12-25T22:00,
// 2026-12-25T22:00:00), always in UTC.
std::optional<std::int64_t> PlotTime(std::string value) {
    // The length alone tells which short form was given: 2026-12-25 has 10 characters and becomes
    // 2026-12-25T00:00:00Z. Text of another length goes to the parser unchanged, and the parser
    // decides whether it is a time.
    if (value.size() == 10) {
        value += "T00:00:00Z";
    } else if (value.size() == 16) {
        value += ":00Z";
    } else if (value.size() == 19) {
        value += "Z";
    }
    const std::optional<SystemTime> time = ParseUtcText(value);
    if (!time) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch()).count();
}

std::optional<double> PlotTemperature(const std::string& value) {
    double number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole text has to be the number, so 20C is refused, and so is +20, since from_chars
    // takes no plus sign. It does accept nan and inf, hence the finite check.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
        !std::isfinite(number) || number < -300 || number > 3000) {
        return std::nullopt;
    }
    return number;
}

// plot's own options, one a row: name, what the value is, and how it is taken.
struct PlotOption {
    const char* name;
    const char* value;
    std::string (*apply)(PlotOptions& plot, const std::string& value);
};

// An apply function returns an empty string for success, or what is wrong with the value. An
// option given twice keeps the later value.
const std::vector<PlotOption>& PlotOptionTable() {
    static const std::vector<PlotOption> options{
        {"--channels", "LIST",
         [](PlotOptions& p, const std::string& v) {
             ParsedChannels parsed = ParseChannels(v);
             p.channels = parsed.channels;
             return parsed.error;
         }},
        {"--from", "TIME",
         [](PlotOptions& p, const std::string& v) {
             p.fromMs = PlotTime(v);
             return p.fromMs ? std::string()
                             : Quoted(v, 30) + " is not a time in UTC such as 2026-12-25T22:00";
         }},
        {"--to", "TIME",
         [](PlotOptions& p, const std::string& v) {
             p.toMs = PlotTime(v);
             return p.toMs ? std::string()
                           : Quoted(v, 30) + " is not a time in UTC such as 2026-12-26T06:00";
         }},
        {"--ymin", "CELSIUS",
         [](PlotOptions& p, const std::string& v) {
             p.yMin = PlotTemperature(v);
             return p.yMin ? std::string() : Quoted(v, 20) + " is not a temperature in \u00B0C";
         }},
        {"--ymax", "CELSIUS",
         [](PlotOptions& p, const std::string& v) {
             p.yMax = PlotTemperature(v);
             return p.yMax ? std::string() : Quoted(v, 20) + " is not a temperature in \u00B0C";
         }},
    };
    return options;
}

} // namespace

CommandLine ParsePlot(const std::vector<std::string>& arguments) {
    CommandLine result;
    result.action = CommandLine::Action::Plot;
    std::vector<std::string> files;
    bool optionsEnd = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Help ends the pass at once, even after files, but an error found earlier has already
        // returned.
        if (!optionsEnd && (argument == "--help" || argument == "-h")) {
            result.action = CommandLine::Action::Help;
            return result;
        }
        // A lone - counts as a file, and so does everything after --.
        if (optionsEnd || argument.size() < 2 || argument[0] != '-') {
            files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        // Without an equals sign find gives npos, and substr then takes the whole argument as the
        // name.
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto option = std::find_if(PlotOptionTable().begin(), PlotOptionTable().end(),
                                         [&](const PlotOption& o) { return name == o.name; });
        if (option == PlotOptionTable().end()) {
            result.error = "plot takes no option " + Quoted(name, 32) +
                           ": --channels, --from, --to, --ymin and --ymax";
            return result;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is the value whatever it looks like, so --ymin -20 works although
            // -20 starts with a dash.
            value = arguments[++i];
        } else {
            result.error = "plot: option " + name + " needs a value: " + option->value;
            return result;
        }
        if (const std::string problem = option->apply(result.plot, value); !problem.empty()) {
            result.error = "plot: option " + name + ": " + problem;
            return result;
        }
    }
    PlotOptions& plot = result.plot;
    if (files.size() < 2) {
        result.error = "plot takes the logs and then the chart: plot LOG.csv... FILE.svg";
        return result;
    }
    plot.svg = files.back();
    files.pop_back();
    // In plot a.csv b.csv a.csv the last name is also one of the logs, so it is refused.
    if (std::find(files.begin(), files.end(), plot.svg) != files.end()) {
        result.error = "plot: the chart would replace a log; name another file for it";
    } else if (plot.fromMs && plot.toMs && *plot.fromMs >= *plot.toMs) {
        // Equal limits are refused too, as they would leave a range of no width.
        result.error = "plot: --from must come before --to";
    } else if (plot.yMin && plot.yMax && *plot.yMin >= *plot.yMax) {
        result.error = "plot: --ymin must be below --ymax";
    }
    plot.logs = std::move(files);
    return result;
}

} // namespace qvlog
