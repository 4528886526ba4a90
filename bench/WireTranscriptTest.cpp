// The arithmetic behind scripts/bench's figures: bytes read back from the simulator's
// transcript, and the line's limit that no phase can beat.
#include "WireTranscript.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using pyrova_bench::ParseTranscript;

TEST(WireTranscriptTest, CountsEachEscapedByteOnceAndGivesRepliesToTheirLine) {
    // An event between a line and its reply, a line without a reply, escapes on both sides.
    const auto entries = ParseTranscript("# serving /dev/pts/3\n"
                                         "> *IDN?\n"
                                         "# silent: reply withheld\n"
                                         "< A\\x00\\\\B\n"
                                         "> TRIG:DEL 0\n"
                                         "> FETC?\n"
                                         "< 1,2\n"
                                         "> partial line still being writ");
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[1].bytes, 5u); // A, NUL, backslash, B, LF

    const pyrova_bench::WireTraffic first = pyrova_bench::TrafficOfLines(entries, 0, 1);
    EXPECT_EQ(first.bytesOut, 6u);
    EXPECT_EQ(first.bytesIn, 5u);
    EXPECT_EQ(first.roundTrips, 1u);
    const pyrova_bench::WireTraffic rest = pyrova_bench::TrafficOfLines(entries, 1, 3);
    EXPECT_EQ(rest.lines, 2u);
    EXPECT_EQ(rest.bytesOut, 11u + 6u);
    EXPECT_EQ(rest.bytesIn, 4u);
    EXPECT_EQ(rest.roundTrips, 1u);
    EXPECT_EQ(pyrova_bench::EntriesOfLines(entries, 1, 3).size(), 3u);
    EXPECT_EQ(pyrova_bench::ReceivedLineCount(entries), 3u);
}

// At 1000 baud a byte takes 10 ms.
struct LimitCase {
    const char* name;
    const char* transcript;
    double scanSeconds;
    double limitSeconds;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class WireLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(WireLimitTest, IsTheShortestScheduleTheLineAllows) {
    const LimitCase& c = GetParam();
    EXPECT_NEAR(
        pyrova_bench::WireLimitSeconds(ParseTranscript(c.transcript), 1000.0, c.scanSeconds),
        c.limitSeconds, 1e-9);
}

// INIT (5 bytes), its reply (2), FETC? (6), the readings (10).
constexpr const char* kStartScan = "> INIT\n< 0\n> FETC?\n< 1,2,3,456\n";

INSTANTIATE_TEST_SUITE_P(
    Phases, WireLimitTest,
    ::testing::Values(
        LimitCase{"RoundTripsOneAfterTheOther", "> *IDN?\n< abc\n> X\n< 1\n", 0.0, 0.14},
        // The scan outlasts INIT's reply and the FETC? line: they add nothing.
        LimitCase{"ScanLongerThanWhatOverlapsIt", kStartScan, 1.0, 0.05 + 1.0 + 0.10},
        // The scan is over before FETC? has arrived: it adds nothing.
        LimitCase{"ScanShorterThanWhatOverlapsIt", kStartScan, 0.05, 0.05 + 0.08 + 0.10},
        // Only a reply to FETC? or *OPC? waits for the scan.
        LimitCase{"OtherRepliesDoNotWait", "> INIT\n< 0\n> X?\n< 1\n", 1.0, 0.12},
        LimitCase{"OpcWaitsToo", "> INIT\n> *OPC?\n< 1\n", 1.0, 0.05 + 1.0 + 0.02},
        LimitCase{"NoScanWithoutInit", "> FETC?\n< 1\n", 1.0, 0.08},
        // INIT behind the check value the driver sets first (12 bytes with the LF), then two
        // copies of the readings: the second comes after the first, the scan long over.
        LimitCase{"InitBehindItsCheckValue", "> *ESE 7;INIT\n< 7\n> FETC?\n< 1\n> FETC?\n< 1\n",
                  1.0, 0.12 + 1.0 + 0.02 + 0.06 + 0.02}),
    [](const ::testing::TestParamInfo<LimitCase>& row) { return std::string(row.param.name); });

} // namespace
