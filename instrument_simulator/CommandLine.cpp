#include "CommandLine.h"

#include "ChannelList.h"
#include "ScpiText.h"

#include <charconv>
#include <functional>
#include <string_view>

namespace qvsim {
namespace {

std::optional<long> ParseInteger(std::string_view text, long least, long most) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < least || value > most) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseReal(std::string_view text, double least, double most) {
    const ParsedNumber number = ParseDecimal(text);
    if (number.error || number.value < least || number.value > most) {
        return std::nullopt;
    }
    return number.value;
}

std::optional<int> ParseChannel(std::string_view text) {
    const std::optional<long> channel = ParseInteger(text, kFirstChannel, kLastChannel);
    if (!channel) {
        return std::nullopt;
    }
    return static_cast<int>(*channel);
}

using Setter = std::function<bool(SimulatorOptions&, const std::string&)>;

struct Flag {
    std::string_view name;
    bool takesValue;
    std::string_view valueHint; // "what it must be", for the error message
    Setter apply;
};

const std::vector<Flag>& Flags() {
    static const std::vector<Flag> flags{
        {"--help", false, "",
         [](SimulatorOptions& o, const std::string&) { return o.help = true; }},
        {"-h", false, "", [](SimulatorOptions& o, const std::string&) { return o.help = true; }},
        {"--version", false, "",
         [](SimulatorOptions& o, const std::string&) { return o.version = true; }},
        {"--link", true, "a path",
         [](SimulatorOptions& o, const std::string& v) {
             o.link = v;
             return !v.empty();
         }},
        {"--listen", true, "ADDRESS:PORT or PORT, ADDRESS a numeric IP address ([IPv6]:PORT)",
         [](SimulatorOptions& o, const std::string& v) {
             o.listen = ParseListenAddress(v);
             return o.listen.has_value();
         }},
        {"--baud", true, "a whole number from 50 to 4000000",
         [](SimulatorOptions& o, const std::string& v) {
             o.baud = ParseInteger(v, 50, 4'000'000);
             return o.baud.has_value();
         }},
        {"--log", false, "", [](SimulatorOptions& o, const std::string&) { return o.log = true; }},
        {"--temperature", true, "CH=VALUE with CH from 101 to 140 and VALUE from -200 to 1372 °C",
         [](SimulatorOptions& o, const std::string& v) {
             const std::size_t equals = v.find('=');
             if (equals == std::string::npos) {
                 return false;
             }
             const auto channel = ParseChannel(std::string_view(v).substr(0, equals));
             const auto value = ParseReal(std::string_view(v).substr(equals + 1), -200, 1372);
             if (!channel || !value) {
                 return false;
             }
             o.scenario.pinnedTemperatures[*channel] = *value;
             return true;
         }},
        {"--block-temperature", true, "a temperature from -20 to 80 °C",
         [](SimulatorOptions& o, const std::string& v) {
             const auto value = ParseReal(v, -20, 80);
             o.scenario.blockTemperature = value.value_or(0.0);
             return value.has_value();
         }},
        {"--open", true, "a channel from 101 to 140",
         [](SimulatorOptions& o, const std::string& v) {
             const auto channel = ParseChannel(v);
             if (channel) {
                 o.scenario.openChannels.insert(*channel);
             }
             return channel.has_value();
         }},
        {"--seed", true, "a whole number from 0 up",
         [](SimulatorOptions& o, const std::string& v) {
             std::uint64_t seed = 0;
             const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seed);
             o.scenario.seed = seed;
             return ec == std::errc() && end == v.data() + v.size() && !v.empty();
         }},
        {"--noise", true, "a standard deviation from 0 to 10 °C",
         [](SimulatorOptions& o, const std::string& v) {
             const auto value = ParseReal(v, 0, 10);
             o.scenario.noiseSigma = value.value_or(0.0);
             return value.has_value();
         }},
        {"--drift", true, "an amplitude from 0 to 50 °C",
         [](SimulatorOptions& o, const std::string& v) {
             const auto value = ParseReal(v, 0, 50);
             o.scenario.driftAmplitude = value.value_or(0.0);
             return value.has_value();
         }},
        {"--silent", false, "",
         [](SimulatorOptions& o, const std::string&) { return o.faults.silent = true; }},
        {"--garbage", false, "",
         [](SimulatorOptions& o, const std::string&) { return o.faults.garbage = true; }},
        {"--partial-then-hangup", false, "",
         [](SimulatorOptions& o, const std::string&) { return o.faults.partialThenHangup = true; }},
        {"--hangup-after", true, "a whole number of lines from 0 to 1000000000",
         [](SimulatorOptions& o, const std::string& v) {
             const auto value = ParseInteger(v, 0, 1'000'000'000);
             o.faults.hangupAfter =
                 value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
             return value.has_value();
         }},
        {"--delay-ms", true, "a whole number of milliseconds from 0 to 3600000",
         [](SimulatorOptions& o, const std::string& v) {
             const auto value = ParseInteger(v, 0, 3'600'000);
             o.faults.delayMs = static_cast<int>(value.value_or(0));
             return value.has_value();
         }},
        {"--flood-fetch", true, "a whole number of readings from 1 to 10000000",
         [](SimulatorOptions& o, const std::string& v) {
             const auto value = ParseInteger(v, 1, 10'000'000);
             o.faults.floodFetch =
                 value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
             return value.has_value();
         }},
        {"--endless-line", false, "",
         [](SimulatorOptions& o, const std::string&) { return o.faults.endlessLine = true; }},
        {"--idn-model", true, "a model name without ',', ';' or line breaks",
         [](SimulatorOptions& o, const std::string& v) {
             o.faults.idnModel = v;
             return v.find_first_of(",;\r\n") == std::string::npos;
         }},
    };
    return flags;
}

} // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        if (const std::size_t equals = name.find('=');
            name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const Flag* flag = nullptr;
        for (const Flag& candidate : Flags()) {
            if (candidate.name == name) {
                flag = &candidate;
            }
        }
        if (flag == nullptr) {
            result.error = name.starts_with("-") ? "unknown option '" + arguments[i] + "'"
                                                 : "unexpected argument '" + arguments[i] +
                                                       "': only options are taken";
            return result;
        }
        if (flag->takesValue && !value) {
            if (i + 1 == arguments.size()) {
                result.error = "option " + name + " needs a value: " + std::string(flag->valueHint);
                return result;
            }
            value = arguments[++i];
        } else if (!flag->takesValue && value) {
            result.error = "option " + name + " takes no value";
            return result;
        }
        if (!flag->apply(result.options, value.value_or(""))) {
            result.error = "option " + name + " got '" + value.value_or("") + "'; it must be " +
                           std::string(flag->valueHint);
            return result;
        }
    }
    return result;
}

std::string UsageText() {
    return R"(Usage: qv5318-sim [OPTION]...
A simulated QV5318 with a 46xx thermocouple card (channels 101 to 140) on a
pseudo-terminal. Prints the terminal's path as the first line of standard
output, then serves it until SIGINT, SIGTERM or SIGHUP. SIGUSR1 clears every
injected fault and drops any reply in progress and any unanswered input.

Serving:
  --link PATH             also make PATH a symbolic link to the terminal
  --listen ADDRESS:PORT   also serve the line on TCP, one client at a time
                          (ADDRESS 127.0.0.1 unless given; PORT 0 picks a free
                          one); prints socket://ADDRESS:PORT as the second line
  --baud N                pace the line at N baud: each reply byte leaves when
                          its stop bit would end, each command line is acted
                          on after its own wire time (10 bits a byte)
  --log                   write every received line ("> ") and every reply
                          ("< ") to standard error, one line each; events as "# "
  -h, --help              show this text and exit
  --version               show the version and exit

Scenario (type K thermocouples on every channel; a lab bench by default):
  --temperature CH=VALUE  channel CH holds VALUE °C exactly, without drift
                          (repeatable; -200 to 1372)
  --block-temperature T   the card's isothermal block, where the cold junctions
                          sit and the internal reference measures (default 27.5)
  --open CH               channel CH has an open thermocouple (repeatable)
  --seed N                seed of the scenario and of the noise (default 1)
  --noise SIGMA           reading noise, standard deviation in °C (default 0.02;
                          0 gives exact readings)
  --drift A               slow swing of the channels not pinned by --temperature,
                          amplitude in °C (default 0.1)

Faults:
  --silent                never answer
  --garbage               answer every query with a line of garbage
  --partial-then-hangup   answer the first query with half its reply and no
                          line end, then hang up
  --hangup-after N        answer N command lines, hang up when the next arrives
  --delay-ms T            hold every reply back T milliseconds
  --flood-fetch N         FETC? answers N readings, whatever was configured
  --endless-line          answer the first query with a line that never ends
  --idn-model NAME        *IDN? names model NAME instead of QV5318

After a hang-up the simulator opens a new terminal, prints its path as the
next line of standard output, re-points --link at it and serves it without
the hang-up fault.

Its input buffer holds 8192 bytes. While it is full (replies not being read)
the simulator reads nothing more from the terminal, so a client's writes wait.

Exit status: 0 when stopped by SIGINT, SIGTERM or SIGHUP (or after --help,
--version), 1 when the terminal cannot be opened or served, 2 for a bad command
line.
)";
}

std::string VersionText() {
    return "qv5318-sim (Pyrova) " QV5318_SIM_VERSION "\n";
}

} // namespace qvsim
