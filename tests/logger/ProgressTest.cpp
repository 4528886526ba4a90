// The status line while connecting: a lost connection, or the instrument waited for at the start.
#include "Progress.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(ProgressLine, SaysWhetherTheConnectionWasLostOrNeverThere) {
    struct Case {
        std::int64_t scans;
        const char* text;
    };
    const std::vector<Case> cases{
        {0, "0 scans | waiting for the instrument, attempt 3 in 1.0 s | no such device"},
        {12, "12 scans | connection lost, attempt 3 in 1.0 s | no such device"},
    };
    const qvlog::SteadyTime now{};
    for (const Case& c : cases) {
        qvlog::ProgressState state;
        state.channels = {101};
        state.scans = c.scans;
        state.reconnecting = true;
        state.attempt = 3;
        state.attemptAt = now + 1s;
        state.lastFailure = "no such device";
        EXPECT_EQ(qvlog::ProgressText(state, now, 200), c.text);
    }
}

} // namespace
