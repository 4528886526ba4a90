/*
 * Builds the simulator's table of flags, and with it the code that reads each flag's value. Every
 * entry pairs its help text with a setter, which parses the value, writes it into the
 * SimulatorOptions it is given and returns whether the value is acceptable. The small parsers in
 * the unnamed namespace keep the range checks in one place and return nullopt for anything they
 * refuse. Several setters write before they judge, so options that went through a refused value
 * hold a filler and are not to be used.
 */
#include "SimulatorFlags.h"

#include "Instrument.h"
#include "ScpiChannelList.h"
#include "ScpiText.h"

#include <charconv>

namespace qvsim {
namespace {

// Reads the whole of `text` as a decimal integer within least and most, both included.
// std::from_chars takes neither leading blanks nor a plus sign, so " 50" and "+50" are refused.
std::optional<long> ParseInteger(std::string_view text, long least, long most) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text and a number too large for long both show in `ec`. The end check catches what
    // follows the digits: "96x" parses as 96 but stops one character early, so it is refused
    // instead of being cut to 96.
    if (ec != std::errc() || end != text.data() + text.size() || value < least || value > most) {
        return std::nullopt;
    }
    return value;
}

// The counterpart of ParseInteger for real numbers, with both bounds included. The text goes
// through ParseDecimal from the SCPI code, whose error field has to be looked at before its value
// is used.
std::optional<double> ParseReal(std::string_view text, double least, double most) {
    const ParsedNumber number = ParseDecimal(text);
    if (number.error || number.value < least || number.value > most) {
        return std::nullopt;
    }
    return number.value;
}

// Channels lie between kFirstChannel and kLastChannel, so the narrowing to int after the range
// check loses nothing.
std::optional<int> ParseChannel(std::string_view text) {
    const std::optional<long> channel = ParseInteger(text, kFirstChannel, kLastChannel);
    if (!channel) {
        return std::nullopt;
    }
    return static_cast<int>(*channel);
}

} // namespace

// Cuts first and escapes afterwards, so an escape is never split in the middle. The limit
// therefore counts bytes of the argument, not characters of the result: 64 bytes that all need
// escaping come out as 256 characters.
std::string Shown(std::string_view argument) {
    constexpr std::size_t kShownChars = 64;
    std::string cut(argument);
    if (cut.size() > kShownChars) {
        // The pieces add up to the limit exactly: 30 bytes from the front, 3 dots and 31 bytes
        // from the end make 64. Of a 100-byte argument, bytes 0 to 29 and 69 to 99 stay.
        cut = std::string(argument.substr(0, kShownChars / 2 - 2)) + "..." +
              std::string(argument.substr(argument.size() - (kShownChars / 2 - 1)));
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : cut) {
        // Plain char may be signed; without this cast a byte from 0x80 up could shift to a
        // negative index into kHex.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well, as \x5C, so that a typed "\x1B" cannot be mistaken for
        // a real escape byte, which shows as \x1B.
        if (byte < 0x20 || byte >= 0x7F || c == '\\') {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference and pointers into it. An entry without .value takes no value, and its setter ignores
// the string it is handed. Such setters often return the assignment itself: `o.log = true` yields
// true, which doubles as the report of success. The designated initialisers have to follow the
// order of the members in Flag.
const std::vector<Flag>& Flags() {
    static const std::vector<Flag> flags{
        {.name = "--link",
         .value = "PATH",
         .section = Section::Serving,
         .help = "also make PATH a symbolic link to the terminal",
         .mustBe = "a path",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 // Stored before the check; an empty PATH is refused by the return value, not by
                 // leaving the link unset.
                 o.link = v;
                 return !v.empty();
             }},
        {.name = "--listen",
         .value = "ADDRESS:PORT",
         .section = Section::Serving,
         .help = "also serve the line on TCP, one client at a time\n"
                 "(ADDRESS 127.0.0.1 unless given; PORT 0 picks a free\n"
                 "one); prints socket://ADDRESS:PORT as the second line",
         .mustBe = "ADDRESS:PORT or PORT, ADDRESS a numeric IP address ([IPv6]:PORT)",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 // An address that cannot be parsed leaves `listen` without a value, which is also
                 // its state when the flag is not given. Only the returned false tells the two
                 // apart.
                 o.listen = ParseListenAddress(v);
                 return o.listen.has_value();
             }},
        {.name = "--baud",
         .value = "N",
         .section = Section::Serving,
         .help = "pace the line at N baud: each reply byte leaves when\n"
                 "its stop bit would end, each command line is acted\n"
                 "on after its own wire time (10 bits a byte)",
         .mustBe = "a whole number from 50 to 4000000",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 // The lower bound also keeps zero out: WireTiming divides by the baud rate.
                 o.baud = ParseInteger(v, 50, 4'000'000);
                 return o.baud.has_value();
             }},
        {.name = "--log",
         .section = Section::Serving,
         .help = "write every received line (\"> \") and every reply\n"
                 "(\"< \") to standard error, one line each; events as \"# \"",
         .apply = [](SimulatorOptions& o, const std::string&) { return o.log = true; }},
        {.name = "--log-times",
         .section = Section::Serving,
         .help = "--log with each line begun by its time in UTC, as\n"
                 "qv5318-log writes it (2026-12-25T09:56:06.271Z > *IDN?)",
         .apply = [](SimulatorOptions& o,
                     const std::string&) { return o.log = o.logTimes = true; }},
        {.name = "--help",
         .alias = "-h",
         .section = Section::Serving,
         .help = "show this text and exit",
         .apply = [](SimulatorOptions& o, const std::string&) { return o.help = true; }},
        {.name = "--version",
         .alias = "-V",
         .section = Section::Serving,
         .help = "show the version and exit",
         .apply = [](SimulatorOptions& o, const std::string&) { return o.version = true; }},

        {.name = "--temperature",
         .value = "CH=VALUE",
         .section = Section::Scenario,
         .help = "channel CH holds VALUE °C exactly, without drift\n"
                 "(repeatable; -200 to 1372)",
         .mustBe = "CH=VALUE with CH from 101 to 140 and VALUE from -200 to 1372 °C",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 // Splits at the first '='. "101=23.5" gives channel 101 and value 23.5, while
                 // "101=2=3" leaves "2=3" as the value.
                 const std::size_t equals = v.find('=');
                 // This test has to come before the two substr calls. npos + 1 wraps to 0, so for
                 // a bare "101" both would return the whole text and channel 101 would be pinned
                 // at 101 °C.
                 if (equals == std::string::npos) {
                     return false;
                 }
                 const auto channel = ParseChannel(std::string_view(v).substr(0, equals));
                 const auto value = ParseReal(std::string_view(v).substr(equals + 1), -200, 1372);
                 if (!channel || !value) {
                     return false;
                 }
                 // Written only when both halves are good. Giving the same channel again replaces
                 // its earlier temperature, while other channels keep theirs.
                 o.scenario.pinnedTemperatures[*channel] = *value;
                 return true;
             }},
        {.name = "--block-temperature",
         .value = "T",
         .section = Section::Scenario,
         .help = "the card's isothermal block, where the cold junctions\n"
                 "sit and the internal reference measures (default 27.5)",
         .mustBe = "a temperature from -20 to 80 °C",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 const auto value = ParseReal(v, -20, 80);
                 // The 0.0 is a filler for a refused value, not the default of 27.5; the returned
                 // false is what counts.
                 o.scenario.blockTemperature = value.value_or(0.0);
                 return value.has_value();
             }},
        {.name = "--open",
         .value = "CH",
         .section = Section::Scenario,
         .help = "channel CH has an open thermocouple (repeatable)",
         .mustBe = "a channel from 101 to 140",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 const auto channel = ParseChannel(v);
                 if (channel) {
                     // Each use adds to the channels already open, so the flag can be repeated for
                     // several of them.
                     o.scenario.openChannels.insert(*channel);
                 }
                 return channel.has_value();
             }},
        {.name = "--seed",
         .value = "N",
         .section = Section::Scenario,
         .help = "seed of the scenario and of the noise (default 1)",
         .mustBe = "a whole number from 0 up",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 // Parsed here instead of through ParseInteger because the seed is an unsigned
                 // 64-bit number and may exceed what long holds. For an unsigned type from_chars
                 // accepts no minus sign, so "-1" is refused and does not wrap round to a huge
                 // seed; a number beyond 64 bits is refused through `ec`.
                 std::uint64_t seed = 0;
                 const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seed);
                 o.scenario.seed = seed;
                 return ec == std::errc() && end == v.data() + v.size() && !v.empty();
             }},
        {.name = "--noise",
         .value = "SIGMA",
         .section = Section::Scenario,
         .help = "reading noise, standard deviation in °C (default 0.02;\n"
                 "0 gives exact readings)",
         .mustBe = "a standard deviation from 0 to 10 °C",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 const auto value = ParseReal(v, 0, 10);
                 // Zero is a valid value here and means exact readings, so the stored number alone
                 // does not show whether the text was refused.
                 o.scenario.noiseSigma = value.value_or(0.0);
                 return value.has_value();
             }},
        {.name = "--drift",
         .value = "A",
         .section = Section::Scenario,
         .help = "slow swing of the channels not pinned by --temperature,\n"
                 "amplitude in °C (default 0.1)",
         .mustBe = "an amplitude from 0 to 50 °C",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 const auto value = ParseReal(v, 0, 50);
                 // As with the noise, 0 is both a legal amplitude and the filler for a refused
                 // value.
                 o.scenario.driftAmplitude = value.value_or(0.0);
                 return value.has_value();
             }},

        {.name = "--abort-on-command-error",
         .section = Section::Personality,
         .help = "a command error (-100 to -199) discards the rest of\n"
                 "its line, as IEEE 488.2 parsers do",
         .apply =
             [](SimulatorOptions& o, const std::string&) {
                 // Shares one field with --abort-on-error, so the two do not combine: the setter
                 // that runs last decides.
                 o.personality.lineAbort = LineAbort::CommandError;
                 return true;
             }},
        {.name = "--abort-on-error",
         .section = Section::Personality,
         .help = "any error discards the rest of its line (a cruder\n"
                 "parser)",
         .apply =
             [](SimulatorOptions& o, const std::string&) {
                 o.personality.lineAbort = LineAbort::AnyError;
                 return true;
             }},
        {.name = "--error-replies",
         .section = Section::Personality,
         .help = "a query that fails answers its error field alone\n"
                 "(-230,\"Data corrupt or stale\") and ends its line",
         .apply = [](SimulatorOptions& o,
                     const std::string&) { return o.personality.errorReplies = true; }},
        {.name = "--short-readings",
         .section = Section::Personality,
         .help = "readings in the shortest form (23.492, 9.9e+37)\n"
                 "instead of +2.3492000E+01",
         .apply = [](SimulatorOptions& o,
                     const std::string&) { return o.personality.shortReadings = true; }},
        {.name = "--unknown-header",
         .value = "HEADER",
         .section = Section::Personality,
         .help = "the card does not know HEADER (ROUT:CHAN:DEL, say):\n"
                 "its command and its query are undefined headers (-113)",
         .mustBe = "a header of the command set, such as ROUT:CHAN:DEL",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 // IsKnownHeader checks the header against the command set, so a misspelt one is
                 // reported instead of silently having no effect.
                 o.personality.unknownHeader = v;
                 return IsKnownHeader(v);
             }},
        {.name = "--crlf",
         .section = Section::Personality,
         .help = "end replies in CR LF instead of LF",
         .apply = [](SimulatorOptions& o,
                     const std::string&) { return o.personality.crlf = true; }},

        {.name = "--silent",
         .section = Section::Faults,
         .help = "never answer",
         .apply = [](SimulatorOptions& o, const std::string&) { return o.faults.silent = true; }},
        {.name = "--garbage",
         .section = Section::Faults,
         .help = "answer every query with a line of garbage",
         .apply = [](SimulatorOptions& o, const std::string&) { return o.faults.garbage = true; }},
        {.name = "--partial-then-hangup",
         .section = Section::Faults,
         .help = "answer the first query with half its reply and no\n"
                 "line end, then hang up",
         .apply = [](SimulatorOptions& o,
                     const std::string&) { return o.faults.partialThenHangup = true; }},
        {.name = "--hangup-after",
         .value = "N",
         .section = Section::Faults,
         .help = "answer N command lines, hang up when the next arrives",
         .mustBe = "a whole number of lines from 0 to 1000000000",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 const auto value = ParseInteger(v, 0, 1'000'000'000);
                 // Kept optional because 0 is a real request: hang up when the first line arrives.
                 // nullopt means never to hang up on this count. The upper bound of 1000000000
                 // fits a 32-bit int, so the cast keeps the value.
                 o.faults.hangupAfter =
                     value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
                 return value.has_value();
             }},
        {.name = "--delay-ms",
         .value = "T",
         .section = Section::Faults,
         .help = "hold every reply back T milliseconds",
         .mustBe = "a whole number of milliseconds from 0 to 3600000",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 const auto value = ParseInteger(v, 0, 3'600'000);
                 // No optional is needed here, since a delay of 0 is the same as no delay. The
                 // largest value, 3600000 ms, is one hour.
                 o.faults.delayMs = static_cast<int>(value.value_or(0));
                 return value.has_value();
             }},
        {.name = "--flood-fetch",
         .value = "N",
         .section = Section::Faults,
         .help = "FETC? answers N readings, whatever was configured",
         .mustBe = "a whole number of readings from 1 to 10000000",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 // Starts at 1, unlike --hangup-after, so a flood of no readings cannot be asked
                 // for.
                 const auto value = ParseInteger(v, 1, 10'000'000);
                 o.faults.floodFetch =
                     value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
                 return value.has_value();
             }},
        {.name = "--endless-line",
         .section = Section::Faults,
         .help = "answer the first query with a line that never ends",
         .apply = [](SimulatorOptions& o,
                     const std::string&) { return o.faults.endlessLine = true; }},
        {.name = "--idn-model",
         .value = "NAME",
         .section = Section::Faults,
         .help = "*IDN? names model NAME instead of QV5318",
         .mustBe = "a model name without ',', ';' or line breaks",
         .apply =
             [](SimulatorOptions& o, const std::string& v) {
                 // The four *IDN? fields are separated by commas, a semicolon separates the
                 // replies to several queries on a line, and a line break ends the reply. Any of
                 // these in the name would change the shape of the answer, not just the model.
                 o.faults.idnModel = v;
                 return v.find_first_of(",;\r\n") == std::string::npos;
             }},
    };
    return flags;
}

} // namespace qvsim
