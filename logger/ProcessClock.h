// The loop's clock and waits in the real process: the steady and the system clock, sleeping
// on ppoll until a time or a stop signal, and calling a tick (the progress line) each second.
#pragma once

#include "LogLoop.h"
#include "StopSignals.h"

#include <functional>

namespace qvlog {

class ProcessClock final : public LoopClock {
public:
    ProcessClock(StopSignals& signals, std::function<void()> tick)
        : m_signals(signals), m_tick(std::move(tick)) {}

    SteadyTime Now() override;
    SystemTime WallNow() override;
    bool SleepUntil(SteadyTime when) override;
    bool StopRequested() override;

private:
    StopSignals& m_signals;
    std::function<void()> m_tick;
};

// Waits on `fds` (POLLIN) until `until` or one is readable; true when one is.
bool WaitReadable(const std::vector<int>& fds, SteadyTime until);

} // namespace qvlog
