#include "CommandLine.h"

#include "ConfigFile.h"
#include "PlotCommandLine.h"
#include "Text.h"
#include "TimeText.h"
#include "TimedName.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

namespace qvlog {
namespace {

using Apply = std::function<std::string(LogOptions&, const std::string& value)>;

struct Option {
    const char* name;  // "--interval"
    char shortName;    // 'o', or 0
    const char* value; // what the value is, for the help and messages; nullptr: takes none
    const char* help;
    Apply apply; // returns why the value is wrong, or ""
};

std::string ParseCount(LogOptions& options, const std::string& value) {
    std::int64_t count = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || count < 1 ||
        count > 1'000'000'000) {
        return Quoted(value) + " is not a number of scans from 1 to 1000000000";
    }
    options.count = count;
    return "";
}

// The forms --format takes, as "csv (the default) or jsonl (JSON Lines)".
const char* FormatHelp() {
    static const std::string help = [] {
        std::string text;
        const auto formats = Formats();
        for (std::size_t i = 0; i < formats.size(); ++i) {
            text += i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ";
            text += std::string(formats[i].option) + " (" + formats[i].description + ")";
        }
        return text;
    }();
    return help.c_str();
}

const std::vector<Option>& Options() {
    static const std::vector<Option> options{
        {"--resource", 0, "NAME", "the instrument to open (default ASRL1::INSTR)",
         [](LogOptions& o, const std::string& v) {
             if (v.empty()) {
                 return std::string("an empty resource name");
             }
             o.setup.resource = v;
             return std::string();
         }},
        {"--channels", 0, "LIST",
         "channels 101 to 140 to scan, as 101:110 (the default)\n"
         "or 101,103,105:107",
         [](LogOptions& o, const std::string& v) {
             ParsedChannels parsed = ParseChannels(v);
             o.setup.channels = parsed.channels;
             return parsed.error;
         }},
        {"--type", 0, "LETTER", "thermocouple type: B, E, J, K (default), N, R, S, T",
         [](LogOptions& o, const std::string& v) {
             if (!ThermocoupleCode(v)) {
                 return Quoted(v, 12) +
                        " is not a thermocouple type the driver knows: " + ThermocoupleLetters();
             }
             o.setup.type = static_cast<char>(v[0] >= 'a' ? v[0] - 32 : v[0]);
             return std::string();
         }},
        {"--interval", 0, "TIME", "one scan every TIME (default 10s; 100ms to 24h)",
         [](LogOptions& o, const std::string& v) {
             ParsedDuration parsed = ParseDuration(v, kShortestInterval, kLongestInterval);
             o.interval = parsed.value.value_or(o.interval);
             return parsed.error;
         }},
        {"--count", 'n', "N", "stop after N scans", ParseCount},
        {"--duration", 0, "TIME", "stop after TIME (the scans that start within it)",
         [](LogOptions& o, const std::string& v) {
             ParsedDuration parsed = ParseDuration(v, Milliseconds(1), kLongestDuration);
             o.duration = parsed.value;
             return parsed.error;
         }},
        {"--output", 'o', "FILE",
         "append the rows to FILE (made if missing; default:\n"
         "standard output; %Y-%m-%d in FILE: a file a day)",
         [](LogOptions& o, const std::string& v) {
             if (v.empty()) {
                 return std::string("an empty file name (write - for standard output)");
             }
             o.output = v == "-" ? "" : v;
             return TimedNameProblem(v);
         }},
        {"--format", 0, "FORMAT", FormatHelp(),
         [](LogOptions& o, const std::string& v) {
             const FormatRow* format = FormatNamed(v);
             if (!format) {
                 return Quoted(v, 16) + " is not a format: " + FormatOptionsText();
             }
             o.format = format->format;
             return std::string();
         }},
        {"--plot", 0, "FILE.svg", "at the end, draw the run's temperatures as a chart",
         [](LogOptions& o, const std::string& v) {
             if (v.empty()) {
                 return std::string("an empty file name");
             }
             o.plot = v;
             return std::string();
         }},
        {"--metrics", 0, "FILE",
         "after each scan, write its readings to FILE for\n"
         "Prometheus (node_exporter's textfile collector)",
         [](LogOptions& o, const std::string& v) {
             if (v.empty() || v == "-") {
                 return std::string("give a file, FILE.prom in the collector's folder");
             }
             o.metrics = v;
             return std::string();
         }},
        {"--retry-max", 0, "TIME",
         "the longest wait between attempts to connect again\n"
         "(default 1s; 100ms to 1h)",
         [](LogOptions& o, const std::string& v) {
             ParsedDuration parsed = ParseDuration(v, kShortestRetryMax, kLongestRetryMax);
             o.retryMax = parsed.value.value_or(o.retryMax);
             return parsed.error;
         }},
        {"--wait-for-instrument", 0, nullptr,
         "an instrument that does not open or set up at the\n"
         "start is tried again until it does (as a service)",
         [](LogOptions& o, const std::string&) {
             o.waitForInstrument = true;
             return std::string();
         }},
        {"--config", 0, "FILE",
         "take options from FILE, one a line without the\n"
         "dashes (interval=10s), as if given here",
         // Read before the others (ExpandConfigFiles); one that reaches here was a value.
         [](LogOptions&, const std::string&) {
             return std::string("a settings file cannot name another");
         }},
        {"--quiet", 'q', nullptr, "no progress line and no notes on standard error", {}},
        {"--help", 'h', nullptr, "display this help and exit", {}},
        {"--version", 'V', nullptr, "output version information and exit", {}},
    };
    return options;
}

const Option* FindLong(const std::string& name) {
    for (const Option& option : Options()) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

const Option* FindShort(char name) {
    for (const Option& option : Options()) {
        if (option.shortName != 0 && option.shortName == name) {
            return &option;
        }
    }
    return nullptr;
}

CommandLine ParseArguments(const std::vector<std::string>& arguments);

// Why a settings file's line is wrong on its own, or "".
std::string CheckOne(const std::string& argument) {
    return ParseArguments({argument}).error;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments.front() == "plot") {
        return ParsePlot(arguments);
    }
    const ExpandedArguments expanded = ExpandConfigFiles(arguments, CheckOne);
    if (!expanded.error.empty()) {
        CommandLine result;
        result.error = expanded.error;
        return result;
    }
    return ParseArguments(expanded.arguments);
}

namespace {

// Options that cannot go together, or "".
std::string ConflictProblem(const LogOptions& options) {
    if (options.count && options.duration) {
        return "give --count or --duration, not both";
    }
    if (!options.plot.empty() && options.plot == options.output) {
        return "--plot and --output name the same file; the chart would replace the log";
    }
    if (options.plot == "-" && options.output.empty()) {
        return "--plot - and the rows would both go to standard output; give the rows a file "
               "(--output)";
    }
    if (!options.metrics.empty() &&
        (options.metrics == options.output || options.metrics == options.plot)) {
        return "--metrics names the file of the log or the chart; give it a file of its own";
    }
    return "";
}

CommandLine ParseArguments(const std::vector<std::string>& arguments) {
    CommandLine result;
    bool helpAsked = false;
    bool versionAsked = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const Option* option = nullptr;
        std::optional<std::string> value;
        std::string shown; // the option as the user wrote it
        if (argument.starts_with("--") && argument.size() > 2) {
            const std::size_t equals = argument.find('=');
            shown = argument.substr(0, equals);
            option = FindLong(shown);
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            }
        } else if (argument.size() >= 2 && argument[0] == '-' && argument[1] != '-') {
            shown = argument.substr(0, 2);
            option = FindShort(argument[1]);
            if (argument.size() > 2) {
                if (option == nullptr || option->value == nullptr) {
                    result.error = "unrecognized option " + Quoted(argument, 32) +
                                   " (short options go one to an argument)";
                    return result;
                }
                value = argument.substr(2);
            }
        } else {
            result.error = "unexpected argument " + Quoted(argument, 32) +
                           ": only options are taken (or the command plot, first)";
            return result;
        }
        if (option == nullptr) {
            result.error = "unrecognized option " + Quoted(shown, 32);
            return result;
        }
        const std::string name = option->name;
        if (option->value == nullptr) {
            if (value) {
                result.error = "option " + name + " takes no value";
                return result;
            }
            helpAsked = helpAsked || name == "--help";
            versionAsked = versionAsked || name == "--version";
            result.options.quiet = result.options.quiet || name == "--quiet";
            if (option->apply) {
                option->apply(result.options, "");
            }
            continue;
        }
        if (!value) {
            if (i + 1 == arguments.size()) {
                result.error = "option " + name + " needs a value: " + option->value;
                return result;
            }
            value = arguments[++i];
        }
        if (const std::string problem = option->apply(result.options, *value); !problem.empty()) {
            result.error = "option " + name + ": " + problem;
            return result;
        }
    }
    if (helpAsked || versionAsked) {
        result.action = helpAsked ? CommandLine::Action::Help : CommandLine::Action::Version;
        return result;
    }
    result.error = ConflictProblem(result.options);
    return result;
}

} // namespace

std::string HelpText() {
    std::string text = R"(Usage: qv5318-log [OPTION]...
   or: qv5318-log plot [PLOT OPTION]... LOG.csv... FILE.svg
Scan the thermocouples of a QV5318 at a steady interval and log each scan as a
row: CSV (or JSON Lines) with the time in UTC, a column per channel in °C, the
flags and the status. By default Pyrova's scan (channels 101 to 110, type K,
the card's internal reference junction), every 10 s until interrupted, as CSV
on standard output. plot draws one or more logs (daily files, say) as one SVG
chart; its options: --channels=LIST, --from=TIME and --to=TIME (in UTC, as
2026-12-25T22:00), --ymin=CELSIUS and --ymax=CELSIUS (the axis fits the
readings otherwise).

Options:
)";
    for (const Option& option : Options()) {
        std::string left = option.shortName != 0 ? std::string("  -") + option.shortName + ", "
                                                 : std::string("      ");
        left += option.name;
        if (option.value != nullptr) {
            left += std::string("=") + option.value;
        }
        left.resize(std::max<std::size_t>(left.size() + 2, 26), ' ');
        // A help text's further lines line up under its first.
        std::string help = option.help;
        for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 27) {
            help.insert(at + 1, std::string(26, ' '));
        }
        text += left + help + "\n";
    }
    text += R"(
TIME is a whole number and a unit: 500ms, 10s, 5m or 8h. Scan k starts at
start + k * interval; a scan that runs into later slots says so in its row,
and those slots are skipped. A reading over range, or of an open thermocouple,
is an empty cell with its channel in the flags column ("103:over"). A failed
scan is a row with the reason in its status. A lost connection is one row;
then the logger connects again (at once, then after 0.25 s, doubling up to
--retry-max) and goes on by itself. SIGINT or SIGTERM finish the scan in
progress (or drop it whole), close the session and exit. An existing --output
file is appended to when it has the same columns, and refused otherwise; with
time fields (in UTC) the rows go into the file their time names. On a
terminal, standard error shows one status line, rewritten in place. A run that
logs nothing leaves no file behind; a reader of standard output that goes away
ends the logger quietly. Outputs are regular files or standard output (-).

Exit status: 0 done, stopped by a signal or by the reader going away, 1 failed
(the instrument did not open, a row or the chart could not be written), 2 bad
usage.
See qv5318-log(1).
)";
    return text;
}

std::string VersionText() {
    return "qv5318-log (Pyrova) " PYROVA_VERSION "\nLicense MIT.\n";
}

} // namespace qvlog
