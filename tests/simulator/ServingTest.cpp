// What the main relies on: cutting lines, wire timing, the command line and the transcript.
#include "LineAssembler.h"
#include "SerialService.h"
#include "SimulatorCommandLine.h"
#include "Transcript.h"
#include "WireTiming.h"

#include <gtest/gtest.h>

using namespace qvsim;

namespace {

std::vector<ReceivedLine> Feed(LineAssembler& assembler, const std::string& bytes) {
    assembler.Add(bytes);
    std::vector<ReceivedLine> lines;
    while (auto line = assembler.Next()) {
        lines.push_back(*line);
    }
    return lines;
}

} // namespace

TEST(LineAssemblerTest, CutsAtLineFeedsDroppingOneCarriageReturn) {
    LineAssembler assembler;
    EXPECT_TRUE(Feed(assembler, "*ID").empty());
    const auto lines = Feed(assembler, "N?\r\nA\nB\r\r\n\nC");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "*IDN?");
    EXPECT_EQ(lines[1].text, "A");
    EXPECT_EQ(lines[2].text, "B\r");
    EXPECT_EQ(lines[3].text, "");
    EXPECT_EQ(assembler.PendingBytes(), 1u);
}

TEST(LineAssemblerTest, DiscardsAnOverlongLineAndCarriesOn) {
    LineAssembler assembler;
    const std::string longest(LineAssembler::kMaxLineLength, 'x');
    auto lines = Feed(assembler, longest + "\r\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].overrun);
    EXPECT_EQ(lines[0].text.size(), LineAssembler::kMaxLineLength);

    // Sent in pieces, and far longer than the buffer: it is dropped without being kept.
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(Feed(assembler, std::string(1000, 'y')).empty());
        EXPECT_LE(assembler.PendingBytes(), LineAssembler::kMaxLineLength + 1);
    }
    lines = Feed(assembler, "y\n*IDN?\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].overrun);
    EXPECT_EQ(lines[1].text, "*IDN?");
    EXPECT_FALSE(lines[1].overrun);

    lines = Feed(assembler, longest + "z\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].overrun) << "one character over";
}

TEST(WireTimingTest, ReleasesEachByteWhenItsStopBitEndsWithoutDrift) {
    const WireTiming wire(9600);
    const SimTime start{std::chrono::seconds(3)};
    EXPECT_EQ((wire.ByteDone(start, 0) - start).count(), 1'041'667); // 10 bits, rounded up
    EXPECT_EQ(wire.ByteDone(start, 959), start + std::chrono::seconds(1));
    EXPECT_EQ(wire.ByteDone(start, 959'999), start + std::chrono::seconds(1000));
    EXPECT_EQ(wire.BytesDoneBy(start, start), 0u);
    EXPECT_EQ(wire.BytesDoneBy(start, wire.ByteDone(start, 0) - SimTime{1}), 0u);
    EXPECT_EQ(wire.BytesDoneBy(start, wire.ByteDone(start, 0)), 1u);
    EXPECT_EQ(wire.BytesDoneBy(start, start + std::chrono::seconds(1)), 960u);
    EXPECT_EQ(WireTiming(115200).Bytes(11520), std::chrono::seconds(1));
}

TEST(CommandLineTest, ReadsEveryFlag) {
    const ParsedCommandLine parsed = ParseCommandLine({"--link",
                                                       "/tmp/x",
                                                       "--baud=9600",
                                                       "--log",
                                                       "--temperature",
                                                       "101=23.5",
                                                       "--temperature=110=-5",
                                                       "--block-temperature",
                                                       "30",
                                                       "--open",
                                                       "105",
                                                       "--seed",
                                                       "42",
                                                       "--noise",
                                                       "0",
                                                       "--drift",
                                                       "0",
                                                       "--silent",
                                                       "--garbage",
                                                       "--partial-then-hangup",
                                                       "--hangup-after",
                                                       "3",
                                                       "--delay-ms",
                                                       "250",
                                                       "--flood-fetch",
                                                       "5000",
                                                       "--endless-line",
                                                       "--idn-model",
                                                       "QV9999"});
    ASSERT_EQ(parsed.error, "");
    const SimulatorOptions& o = parsed.options;
    EXPECT_EQ(o.link, "/tmp/x");
    EXPECT_EQ(o.baud, 9600);
    EXPECT_TRUE(o.log);
    EXPECT_EQ(o.scenario.pinnedTemperatures, (std::map<int, double>{{101, 23.5}, {110, -5.0}}));
    EXPECT_EQ(o.scenario.blockTemperature, 30.0);
    EXPECT_EQ(o.scenario.openChannels, std::set<int>{105});
    EXPECT_EQ(o.scenario.seed, 42u);
    EXPECT_EQ(o.scenario.noiseSigma, 0.0);
    EXPECT_EQ(o.scenario.driftAmplitude, 0.0);
    EXPECT_TRUE(o.faults.silent && o.faults.garbage && o.faults.partialThenHangup &&
                o.faults.endlessLine);
    EXPECT_EQ(o.faults.hangupAfter, 3);
    EXPECT_EQ(o.faults.delayMs, 250);
    EXPECT_EQ(o.faults.floodFetch, 5000);
    EXPECT_EQ(o.faults.idnModel, "QV9999");
    EXPECT_FALSE(o.help);
}

TEST(CommandLineTest, RefusesBadFlagsWithAMessageNamingThem) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--baud"},
        {"--baud", "fast"},
        {"--baud", "0"},
        {"--temperature", "101"},
        {"--temperature", "100=20"},
        {"--temperature", "101=2000"},
        {"--temperature", "101=2,5"},
        {"--open", "141"},
        {"--noise", "-1"},
        {"--seed", "x"},
        {"--hangup-after", "-1"},
        {"--delay-ms", "1.5"},
        {"--flood-fetch", "0"},
        {"--idn-model", "A,B"},
        {"--log=yes"},
        {"--block-temperature", "100"},
        {"--link", ""},
    };
    for (const auto& arguments : bad) {
        const ParsedCommandLine parsed = ParseCommandLine(arguments);
        ASSERT_FALSE(parsed.error.empty()) << arguments[0];
        const std::string flag = arguments[0].substr(0, arguments[0].find('='));
        EXPECT_NE(parsed.error.find(flag), std::string::npos) << parsed.error;
    }
}

TEST(CommandLineTest, AValueBeyondItsRangeIsToldTheRange) {
    const std::vector<std::vector<std::string>> cases = {
        {"--baud", "4000001", "from 50 to 4000000"},
        {"--hangup-after", "1000000001", "from 0 to 1000000000"},
        {"--delay-ms", "3600001", "from 0 to 3600000"},
        {"--flood-fetch", "10000001", "from 1 to 10000000"},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine({c[0], c[1]});
        EXPECT_NE(parsed.error.find(c[2]), std::string::npos) << parsed.error;
    }
}

TEST(CommandLineTest, ListenTakesAPortAndAnAddressLoopbackUnlessGiven) {
    struct Case {
        const char* value;
        const char* url; // nullptr: refused
    };
    for (const Case& c :
         {Case{"4001", "socket://127.0.0.1:4001"}, Case{":0", "socket://127.0.0.1:0"},
          Case{"localhost:4001", "socket://127.0.0.1:4001"},
          Case{"0.0.0.0:4001", "socket://0.0.0.0:4001"}, Case{"[::1]:4001", "socket://[::1]:4001"},
          Case{"192.168.1.20:65535", "socket://192.168.1.20:65535"}, Case{"65536", nullptr},
          Case{"-1", nullptr}, Case{"", nullptr}, Case{"lab-pi:4001", nullptr},
          Case{"::1:4001", nullptr}, Case{"[::1]4001", nullptr}, Case{"127.0.0.1:", nullptr},
          Case{"4001x", nullptr}}) {
        const ParsedCommandLine parsed = ParseCommandLine({"--listen", c.value});
        if (c.url == nullptr) {
            EXPECT_NE(parsed.error.find("--listen"), std::string::npos) << c.value;
            continue;
        }
        ASSERT_EQ(parsed.error, "") << c.value;
        ASSERT_TRUE(parsed.options.listen) << c.value;
        EXPECT_EQ(SocketUrl(*parsed.options.listen), c.url);
    }
    EXPECT_FALSE(ParseCommandLine({}).options.listen) << "only a pty unless asked";
    // Only a loopback address keeps the instrument to this machine; any other gets a warning.
    for (const auto& [address, loopback] :
         std::vector<std::pair<const char*, bool>>{{"127.0.0.1", true},
                                                   {"127.255.0.9", true},
                                                   {"::1", true},
                                                   {"::ffff:127.0.0.1", true},
                                                   {"0.0.0.0", false},
                                                   {"::", false},
                                                   {"192.168.1.20", false},
                                                   {"::ffff:10.0.0.1", false},
                                                   {"128.0.0.1", false}}) {
        EXPECT_EQ(IsLoopback(ListenAddress{address, 4001}), loopback) << address;
    }
    EXPECT_NE(UsageText().find("--listen ADDRESS:PORT"), std::string::npos);
}

TEST(TranscriptTest, KeepsEveryEntryOnOnePrintableLine) {
    EXPECT_EQ(TranscriptLine("> ", "*IDN?"), "> *IDN?\n");
    EXPECT_EQ(TranscriptLine("< ", "1\n"), "< 1\n");
    EXPECT_EQ(TranscriptLine("< ", std::string("a\r\nb\x01\\\xff", 7)),
              "< a\\x0D\\x0Ab\\x01\\\\\\xFF\n");
}

TEST(TranscriptTest, TimesAreTheLoggersFormInUtc) {
    using std::chrono::milliseconds;
    using std::chrono::system_clock;
    struct Case {
        long long ms; // since 1970
        const char* text;
    };
    const std::vector<Case> cases{
        {0, "1970-01-01T00:00:00.000Z "},
        {1'798'192'566'271, "2026-12-25T09:56:06.271Z "},
        {1'798'243'199'999, "2026-12-25T23:59:59.999Z "},
        {951'782'400'005, "2000-02-29T00:00:00.005Z "},
        {-1, "1969-12-31T23:59:59.999Z "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvsim::TranscriptTime(system_clock::time_point(milliseconds(c.ms))), c.text);
    }
}
