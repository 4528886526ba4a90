// The clock arithmetic under every wait of the driver: a deadline's milliseconds left, on a time
// the test sets, and the wire time of a number of bytes at a rate.
#include "LineBuffer.h"
#include "Transport.h"

#include <chrono>
#include <climits>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qv5318::Clock;
using qv5318::Deadline;
using qv5318::WireTimeMs;

struct RemainingCase {
    const char* name;
    std::chrono::milliseconds wait;
    Clock::duration elapsed; // since the deadline was set
    int remainingMs;
};

TEST(Deadline, CountsDownInWholeMillisecondsRoundedUp) {
    const Clock::time_point start = Clock::now();
    for (const RemainingCase& c : {
             RemainingCase{"at once", 1000ms, 0ns, 1000},
             RemainingCase{"a nanosecond on", 1000ms, 1ns, 1000},
             RemainingCase{"a millisecond on", 1000ms, 1ms, 999},
             RemainingCase{"a nanosecond before", 1000ms, 1000ms - 1ns, 1},
             RemainingCase{"just passed", 1000ms, 1000ms, 0},
             RemainingCase{"long passed", 1000ms, 1h, 0},
             RemainingCase{"no wait", 0ms, 0ns, 0},
             RemainingCase{"a wait before now", -5ms, 0ns, 0},
             RemainingCase{"beyond poll's int", 30 * 24h, 0ns, INT_MAX},
             RemainingCase{"beyond, then down to it", 30 * 24h, 30 * 24h - 1000ms, 1000},
         }) {
        const Deadline deadline = Deadline::After(c.wait, start);
        EXPECT_FALSE(deadline.IsNever()) << c.name;
        EXPECT_EQ(deadline.RemainingMs(start + c.elapsed), c.remainingMs) << c.name;
    }
}

TEST(Deadline, NeverIsPollsNoTimeoutWhateverTheTime) {
    const Deadline never = Deadline::Never();
    EXPECT_TRUE(never.IsNever());
    EXPECT_EQ(never.RemainingMs(), -1);
    EXPECT_EQ(never.RemainingMs(Clock::now() + 1000 * 24h), -1);
}

TEST(Deadline, RunsOnTheSteadyClockByDefault) {
    // Set and read on the real clock: some of the hour is left, never more than all of it.
    const Deadline deadline = Deadline::After(1h);
    const int left = deadline.RemainingMs();
    EXPECT_LE(left, 3'600'000);
    EXPECT_GT(left, 3'600'000 - 60'000);
}

struct WireCase {
    std::size_t bytes;
    int baud;
    int ms;
};

TEST(WireTime, IsTenBitsACharacterRoundedUpToTheMillisecond) {
    for (const WireCase& c : {
             WireCase{0, 9600, 0},
             WireCase{1, 9600, 2},     // 1.04 ms
             WireCase{96, 9600, 100},  // exactly
             WireCase{97, 9600, 102},  // 101.04 ms
             WireCase{256, 9600, 267}, // the reply allowance: 266.7 ms
             WireCase{5, 50, 1000},
             WireCase{400, 4'000'000, 1}, // exactly
             WireCase{401, 4'000'000, 2},
             WireCase{1, 4'000'000, 1}, // a fraction of a millisecond is one
             WireCase{qv5318::kMaxReplyBytes, 50, 419'430'400},
             WireCase{std::size_t{1} << 40, 50, INT_MAX}, // beyond int: the most poll takes
             WireCase{100, 0, 0},                         // no wire: a simulated line
             WireCase{100, -9600, 0},
         }) {
        EXPECT_EQ(WireTimeMs(c.bytes, c.baud), c.ms) << c.bytes << " bytes at " << c.baud;
    }
}

} // namespace
