// The command line in-process: durations, channel lists, thermocouple types, options, and the
// escaping and bounding of what an argument echoes into a message.
#include "CommandLine.h"

#include "ConfigFile.h"
#include "TempFolder.h"
#include "Text.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qvlog::CommandLine;

TEST(Durations, AWholeNumberAndAUnit) {
    struct Case {
        const char* text;
        std::optional<long long> ms; // nullopt: refused
        const char* says;            // part of the message when refused
    };
    const std::vector<Case> cases{
        {"500ms", 500, ""},
        {"10s", 10'000, ""},
        {"5m", 300'000, ""},
        {"8h", 28'800'000, ""},
        {"100ms", 100, ""},
        {"24h", 86'400'000, ""},
        {"10", std::nullopt, "'10' has no unit: write 10s for seconds (or 10ms, 10m, 10h)"},
        {"1.5s", std::nullopt, "unit '.5s' is none of ms, s, m and h"},
        {"10 s", std::nullopt, "unit ' s' is none of"},
        {"10S", std::nullopt, "unit 'S' is none of"},
        {"3d", std::nullopt, "unit 'd' is none of"},
        {"-5s", std::nullopt, "'-5s' is not a duration"},
        {"", std::nullopt, "'' is not a duration"},
        {"s", std::nullopt, "'s' is not a duration"},
        {"0s", std::nullopt, "'0s' is out of range: it must be from 100ms to 24h"},
        {"99ms", std::nullopt, "out of range"},
        {"25h", std::nullopt, "out of range"},
        {"99999999999999999999999h", std::nullopt, "out of range"},
    };
    for (const Case& c : cases) {
        const qvlog::ParsedDuration parsed = qvlog::ParseDuration(c.text, 100ms, 24h);
        if (c.ms) {
            EXPECT_EQ(parsed.value, qvlog::Milliseconds(*c.ms)) << c.text;
            EXPECT_EQ(parsed.error, "") << c.text;
        } else {
            EXPECT_FALSE(parsed.value) << c.text;
            EXPECT_NE(parsed.error.find(c.says), std::string::npos)
                << c.text << ": " << parsed.error;
        }
    }
    EXPECT_EQ(qvlog::DurationText(90s), "90s");
    EXPECT_EQ(qvlog::DurationText(120s), "2m");
    EXPECT_EQ(qvlog::DurationText(1500ms), "1500ms");
    EXPECT_EQ(qvlog::SpanText(850ms), "850 ms");
    EXPECT_EQ(qvlog::SpanText(1349ms), "1.3 s");
    EXPECT_EQ(qvlog::SpanText(125s), "2 min 5 s");
    EXPECT_EQ(qvlog::SpanText(3h + 20min), "3 h 20 min");
}

TEST(Channels, ListsAndRunsInTheOrderWritten) {
    struct Case {
        const char* text;
        std::vector<int> channels; // empty: refused
        const char* says;
    };
    const std::vector<Case> cases{
        {"101:110", {101, 102, 103, 104, 105, 106, 107, 108, 109, 110}, ""},
        {"101,103,105:107", {101, 103, 105, 106, 107}, ""},
        {"140", {140}, ""},
        {"110, 101 : 102", {110, 101, 102}, ""},
        {"101:141", {}, "'101:141' in the channel list is not a channel or a run first:last"},
        {"100", {}, "(channels are 101 to 140)"},
        {"110:101", {}, "runs downwards: write 101:110"},
        {"101,101", {}, "channel 101 is in the channel list twice"},
        {"101:105,103", {}, "channel 103 is in the channel list twice"},
        {"", {}, "'' in the channel list"},
        {"101,", {}, "'' in the channel list"},
        {"1O1", {}, "'1O1'"},
    };
    for (const Case& c : cases) {
        const qvlog::ParsedChannels parsed = qvlog::ParseChannels(c.text);
        EXPECT_EQ(parsed.channels, c.channels) << c.text;
        EXPECT_NE(parsed.error.find(c.says), std::string::npos) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.error.empty(), !c.channels.empty()) << c.text;
    }
    EXPECT_EQ(qvlog::ChannelListText({101, 102, 103, 105, 107, 108}), "101:103,105,107:108");
    EXPECT_EQ(qvlog::ChannelListText({110, 101, 102}), "110,101:102");
}

TEST(Thermocouples, TheDriversEightTypes) {
    EXPECT_EQ(qvlog::ThermocoupleCode("K"), QV5318_VAL_TEMP_TC_K);
    EXPECT_EQ(qvlog::ThermocoupleCode("j"), QV5318_VAL_TEMP_TC_J);
    EXPECT_EQ(qvlog::ThermocoupleCode("T"), QV5318_VAL_TEMP_TC_T);
    for (const char* bad : {"", "C", "KK", "k ", "1"}) {
        EXPECT_FALSE(qvlog::ThermocoupleCode(bad)) << bad;
    }
    EXPECT_EQ(qvlog::ThermocoupleLetters(), "B, E, J, K, N, R, S or T");
}

TEST(EchoedText, IsEscapedAndBounded) {
    EXPECT_EQ(qvlog::Printable("a\x1b[31mb\r\n\\"), "a\\x1b[31mb\\x0d\\x0a\\\\");
    EXPECT_EQ(qvlog::Printable("23 \u00B0C M\u00FCller"), "23 \u00B0C M\u00FCller");
    // Not UTF-8, a C1 control written in UTF-8, and a bare 8-bit CSI.
    EXPECT_EQ(qvlog::Printable("\xC3(\xC2\x9B\x9B"), "\\xc3(\\xc2\\x9b\\x9b");
    EXPECT_EQ(qvlog::Quoted("night.csv"), "'night.csv'");
    const std::string quoted = qvlog::Quoted(std::string(5000, 'x') + "\x1b", 40);
    EXPECT_EQ(quoted, "'" + std::string(40, 'x') + "...'");
    // A cut never splits an escape or a character.
    EXPECT_EQ(qvlog::Quoted("abc\x1b"
                            "def",
                            5),
              "'abc...'");
    EXPECT_EQ(qvlog::Quoted("ab\u00B0C", 3), "'ab...'");
}

CommandLine Parse(std::vector<std::string> arguments) {
    return qvlog::ParseCommandLine(arguments);
}

TEST(EchoedText, APathIsWholeUpToItsLimitElseKeepsItsStartAndItsFileName) {
    using qvlog::kPathChars;
    const std::string folder = "/home/lab/" + std::string(kPathChars, 'f') + "/";
    struct Case {
        std::string path;
        std::string shown;
    };
    const std::string fits = "/tmp/" + std::string(kPathChars - 5 - 10, 'x') + "/night.csv";
    const std::string long_ = folder + "2027-01-05/night.csv";
    const std::vector<Case> cases{
        {"/tmp/it's here/night.csv", "'/tmp/it's here/night.csv'"},
        {fits, "'" + fits + "'"},
        {fits + "\x1b", ""}, // one unit over: cut
        {long_, ""},
        {folder + "ab\u00B0C\x1b.csv", ""},
    };
    for (const Case& c : cases) {
        const std::string shown = qvlog::QuotedPath(c.path);
        EXPECT_LE(shown.size(), kPathChars + 2 + 4) << shown; // quotes; a last UTF-8 character
        if (!c.shown.empty()) {
            EXPECT_EQ(shown, c.shown);
            continue;
        }
        EXPECT_TRUE(shown.starts_with("'" + c.path.substr(0, 40))) << shown;
        EXPECT_NE(shown.find("..."), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "escaped, never raw: " << shown;
    }
    EXPECT_TRUE(qvlog::QuotedPath(long_).ends_with("/2027-01-05/night.csv'"));
    EXPECT_TRUE(qvlog::QuotedPath(folder + "ab\u00B0C\x1b.csv").ends_with("ab\u00B0C\\x1b.csv'"));
    EXPECT_EQ(qvlog::QuotedPath(std::string(100000, 'x')).size(), kPathChars + 2);
}

TEST(Options, DefaultsArePyrovasScanEveryTenSecondsAsCsvOnStandardOutput) {
    const CommandLine command = Parse({});
    EXPECT_EQ(command.error, "");
    EXPECT_EQ(command.action, CommandLine::Action::Log);
    const qvlog::LogOptions& o = command.options;
    EXPECT_EQ(o.setup.resource, "ASRL1::INSTR");
    EXPECT_EQ(o.setup.channels.size(), 10u);
    EXPECT_EQ(o.setup.channels.front(), 101);
    EXPECT_EQ(o.setup.type, 'K');
    EXPECT_EQ(o.interval, 10s);
    EXPECT_FALSE(o.count);
    EXPECT_FALSE(o.duration);
    EXPECT_EQ(o.output, "");
    EXPECT_EQ(o.format, qvlog::Format::Csv);
    EXPECT_FALSE(o.quiet);
}

TEST(Options, EveryOptionInBothForms) {
    const CommandLine command = Parse({"--resource", "ASRL3::INSTR", "--channels=101,103", "--type",
                                       "j", "--interval=500ms", "-n", "7", "-o", "night.jsonl",
                                       "--format=jsonl", "--plot", "night.svg", "-q"});
    ASSERT_EQ(command.error, "");
    const qvlog::LogOptions& o = command.options;
    EXPECT_EQ(o.setup.resource, "ASRL3::INSTR");
    EXPECT_EQ(o.setup.channels, (std::vector<int>{101, 103}));
    EXPECT_EQ(o.setup.type, 'J');
    EXPECT_EQ(o.interval, 500ms);
    EXPECT_EQ(o.count, 7);
    EXPECT_EQ(o.output, "night.jsonl");
    EXPECT_EQ(o.format, qvlog::Format::Jsonl);
    EXPECT_EQ(o.plot, "night.svg");
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(Parse({"--duration", "8h", "-onight.csv"}).options.duration, 8h);
    EXPECT_EQ(Parse({"-onight.csv"}).options.output, "night.csv");
    EXPECT_EQ(Parse({"--output=-"}).options.output, "") << "- is standard output";
}

TEST(Options, HelpVersionAndPlot) {
    EXPECT_EQ(Parse({"--help"}).action, CommandLine::Action::Help);
    EXPECT_EQ(Parse({"--interval", "5s", "-h"}).action, CommandLine::Action::Help);
    EXPECT_EQ(Parse({"-V"}).action, CommandLine::Action::Version);
    EXPECT_EQ(Parse({"plot", "--help"}).action, CommandLine::Action::Help);
    const CommandLine plot = Parse({"plot", "night.csv", "night.svg"});
    EXPECT_EQ(plot.action, CommandLine::Action::Plot);
    EXPECT_EQ(plot.plot.logs, (std::vector<std::string>{"night.csv"}));
    EXPECT_EQ(plot.plot.svg, "night.svg");
    EXPECT_EQ(Parse({"plot", "--", "-odd.csv", "b.svg"}).plot.logs.front(), "-odd.csv");
}

TEST(Options, UsageErrorsSayWhatIsWrongOnOneLine) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const std::vector<Case> cases{
        {{"--count", "3", "--duration", "1m"}, "give --count or --duration, not both"},
        {{"--interval"}, "option --interval needs a value: TIME"},
        {{"--interval", "10"}, "option --interval: '10' has no unit"},
        {{"--interval", "50ms"},
         "option --interval: '50ms' is out of range: it must be from "
         "100ms to 24h"},
        {{"--count", "0"}, "option --count: '0' is not a number of scans from 1 to 1000000000"},
        {{"--count=3x"}, "'3x' is not a number of scans"},
        {{"--type", "C"},
         "option --type: 'C' is not a thermocouple type the driver knows: B, E, "
         "J, K, N, R, S or T"},
        {{"--format", "xlsx"}, "option --format: 'xlsx' is not a format: csv or jsonl"},
        {{"--channels", "101:150"}, "option --channels: '101:150' in the channel list"},
        {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
        {{"-x"}, "unrecognized option '-x'"},
        {{"-qx"}, "unrecognized option '-qx'"},
        {{"--quiet=yes"}, "option --quiet takes no value"},
        {{"night.csv"}, "unexpected argument 'night.csv'"},
        {{"--output", ""}, "option --output: an empty file name"},
        {{"-o", "a.svg", "--plot", "a.svg"}, "--plot and --output name the same file"},
        {{"plot", "a.csv"}, "plot takes the logs and then the chart"},
        {{"plot", "-q", "a.csv", "b.svg"}, "plot takes no option '-q'"},
        {{"plot", "a.csv", "a.csv"}, "the chart would replace a log"},
        {{"plot", "a.csv", "b.csv", "a.csv"}, "the chart would replace a log"},
        {{"plot", "--channels", "101:150", "a.csv", "b.svg"},
         "plot: option --channels: '101:150' in the channel list"},
        {{"plot", "--from=yesterday", "a.csv", "b.svg"},
         "plot: option --from: 'yesterday' is not a time in UTC"},
        {{"plot", "--from=2026-12-25T22:00", "--to=2026-12-25", "a.csv", "b.svg"},
         "--from must come before --to"},
        {{"plot", "--ymin", "30", "--ymax=20", "a.csv", "b.svg"}, "--ymin must be below --ymax"},
        {{"plot", "--ymax=hot", "a.csv", "b.svg"}, "'hot' is not a temperature"},
        {{"plot", "a.csv", "b.svg", "--ymin"}, "option --ymin needs a value: CELSIUS"},
    };
    for (const Case& c : cases) {
        const std::string error = Parse(c.arguments).error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.arguments.front() << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // What comes from the argument is escaped and cut short.
    const std::string hostile = "--" + std::string(3000, 'a') + "\x1b]0;owned\x07";
    const std::string error = Parse({hostile}).error;
    EXPECT_LT(error.size(), 100u) << error;
    EXPECT_EQ(error.find('\x1b'), std::string::npos);
    const std::string type = Parse({"--type", "\x1b[2J"}).error;
    EXPECT_NE(type.find("'\\x1b[2J'"), std::string::npos) << type;
}

TEST(Options, TheHelpFitsATerminalAndNamesEveryOption) {
    const std::string help = qvlog::HelpText();
    std::size_t start = 0;
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        const std::string line = help.substr(start, end - start);
        // Characters, not bytes: "°C" is one column.
        std::size_t columns = 0;
        for (char c : line) {
            columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        }
        EXPECT_LE(columns, 79u) << line;
        start = end + 1;
    }
    for (const char* option :
         {"--resource=NAME", "--channels=LIST", "--type=LETTER", "--interval=TIME", "--count=N",
          "--duration=TIME", "--output=FILE", "--format=FORMAT", "--plot=FILE.svg",
          "--metrics=FILE", "--quiet", "--retry-max=TIME", "--wait-for-instrument", "--config=FILE",
          "--help", "--version", "plot [PLOT OPTION]... LOG.csv... FILE.svg", "--ymin=CELSIUS",
          "Exit status:"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

} // namespace

namespace settings_file {

TEST(SettingsFile, LinesAreLongOptionsWithoutTheirDashes) {
    struct Case {
        const char* text;
        std::vector<std::string> arguments; // when taken
        const char* error;                  // part of the message when refused
    };
    const std::vector<Case> cases{
        {"interval=10s\nquiet\n", {"--interval=10s", "--quiet"}, ""},
        {"# bench 1\n\n  channels = 101:104  \r\n--output=/var/lib/x.csv\n",
         {"--channels=101:104", "--output=/var/lib/x.csv"},
         ""},
        {"plot=\n", {"--plot="}, ""}, // an empty value is the option's to refuse
        {"", {}, ""},
        {"interval 10s\n", {}, "bench.conf line 1: 'interval 10s' is not an option"},
        {"ok=1\n-q\n", {}, "bench.conf line 2: '-q' is not an option"},
        {"=5\n", {}, "line 1: '=5' is not an option"},
        {"help\n", {}, "line 1: 'help' cannot be in a settings file"},
        {"config=other.conf\n", {}, "'config' cannot be in a settings file"},
        {"\x1b[2J=1\n", {}, "'\\x1b[2J=1' is not an option"},
    };
    for (const Case& c : cases) {
        const qvlog::ConfigArguments read = qvlog::ConfigFileArguments(c.text, "bench.conf");
        std::vector<std::string> arguments;
        for (const qvlog::ConfigLine& line : read.lines) {
            arguments.push_back(line.argument);
        }
        if (*c.error == '\0') {
            EXPECT_EQ(read.error, "") << c.text;
            EXPECT_EQ(arguments, c.arguments) << c.text;
        } else {
            EXPECT_NE(read.error.find(c.error), std::string::npos) << c.text << ": " << read.error;
            EXPECT_EQ(read.error.find('\x1b'), std::string::npos) << read.error;
        }
    }
}

TEST(SettingsFile, StandsForItsOptionsWhereConfigIsGiven) {
    test_files::TempFolder folder;
    const std::string good =
        folder.Write("bench1.conf", "interval=2s\nchannels=101:103\nwait-for-instrument\n"
                                    "retry-max=500ms\noutput=night.csv\n");
    // Options after --config win over the file's, those before it lose to them.
    const CommandLine command =
        Parse({"--interval=5s", "--quiet", "--config", good, "--output=other.csv"});
    ASSERT_EQ(command.error, "");
    EXPECT_EQ(command.options.interval, 2s);
    EXPECT_EQ(command.options.setup.channels, (std::vector<int>{101, 102, 103}));
    EXPECT_TRUE(command.options.waitForInstrument);
    EXPECT_EQ(command.options.retryMax, 500ms);
    EXPECT_EQ(command.options.output, "other.csv");
    EXPECT_TRUE(command.options.quiet);
    EXPECT_FALSE(Parse({}).options.waitForInstrument) << "at a terminal the start is not waited";
    EXPECT_EQ(Parse({}).options.retryMax, 1s);

    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::string bad = folder.Write("bad.conf", "# ok\ninterval=10\n");
    const std::string bare = folder.Write("bare.conf", "interval\ncount=3\n");
    const std::string hostile = folder.Write("hostile.conf", "type=\x1b]0;owned\x07\n");
    const std::vector<Case> cases{
        {{"--config=" + bad},
         "option --config: " + qvlog::Quoted(bad, 60) +
             " line 2: option --interval: '10' has no unit"},
        {{"--config", bare}, "line 1: option --interval needs a value: TIME"},
        {{"--config", hostile}, "line 1: option --type: '\\x1b]0;owned"},
        {{"--config", folder / "missing.conf"}, "cannot read the settings file"},
        {{"--config", folder.Path().string()}, "is not a regular file"},
        {{"--config"}, "option --config needs a value: FILE"},
    };
    for (const Case& c : cases) {
        const std::string error = Parse(c.arguments).error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.arguments.back() << ": " << error;
        EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

} // namespace settings_file
