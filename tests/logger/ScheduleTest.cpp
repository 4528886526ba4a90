// The schedule as a pure function of the times handed in.
#include "Schedule.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qvlog::Schedule;

TEST(Schedule, SlotsAreStartPlusKTimesTheInterval) {
    const auto start = qvlog::SteadyTime() + 5s;
    const Schedule schedule(start, 250ms);
    EXPECT_EQ(schedule.SlotStart(0), start);
    EXPECT_EQ(schedule.SlotStart(1000), start + 250s);
    // 1000 slots later the schedule is exactly where the arithmetic says: no drift from steps.
    EXPECT_EQ(schedule.SlotStart(1'000'000) - schedule.SlotStart(999'999), 250ms);
}

TEST(Schedule, TheNextSlotAfterAScan) {
    const auto start = qvlog::SteadyTime() + 1h;
    const Schedule schedule(start, 1s);
    struct Case {
        std::int64_t slot;
        qvlog::Nanoseconds endsAfterStart; // when the scan of `slot` ended, from the start
        std::int64_t next;
        std::int64_t skipped;
    };
    const std::vector<Case> cases{
        {0, 300ms, 1, 0},    // in time
        {0, 1s, 1, 0},       // ends exactly as slot 1 starts: slot 1 is not late
        {0, 1s + 1ns, 2, 1}, // a nanosecond into slot 1: it is skipped
        {4, 7500ms, 8, 3},   // ran through slots 5, 6 and 7
        {4, 4100ms, 5, 0},
        {9, 0ms, 10, 0}, // a clock that did not move still moves on
        {0, -5s, 1, 0},  // an end before the start (cannot happen) moves on too
        {1000, 1000s + 999ms, 1001, 0},
    };
    for (const Case& c : cases) {
        const Schedule::Next next = schedule.After(c.slot, start + c.endsAfterStart);
        EXPECT_EQ(next.slot, c.next) << "slot " << c.slot;
        EXPECT_EQ(next.skipped, c.skipped) << "slot " << c.slot;
    }
}

TEST(Schedule, TheFirstSlotFromATime) {
    const auto start = qvlog::SteadyTime() + 1h;
    const Schedule schedule(start, 100ms);
    EXPECT_EQ(schedule.FirstSlotFrom(start - 1s), 0);
    EXPECT_EQ(schedule.FirstSlotFrom(start), 0);
    EXPECT_EQ(schedule.FirstSlotFrom(start + 1ns), 1);
    EXPECT_EQ(schedule.FirstSlotFrom(start + 100ms), 1);
    EXPECT_EQ(schedule.FirstSlotFrom(start + 12h + 50ms), 432'001);
}

} // namespace
