// When each scan starts: scan slot k at start + k * interval on the steady clock, whatever the
// scans before it took, so that the schedule never drifts. Pure: the times are handed in.
#pragma once

#include <chrono>
#include <cstdint>

namespace qvlog {

using SteadyTime = std::chrono::steady_clock::time_point;
using Nanoseconds = std::chrono::nanoseconds;

class Schedule {
public:
    // interval must be positive.
    Schedule(SteadyTime start, Nanoseconds interval) : m_start(start), m_interval(interval) {}

    SteadyTime Start() const { return m_start; }
    SteadyTime SlotStart(std::int64_t slot) const { return m_start + slot * m_interval; }

    // The first slot that starts at or after `when` (slot 0 for any time before the start).
    std::int64_t FirstSlotFrom(SteadyTime when) const;

    struct Next {
        std::int64_t slot;    // the slot the next scan takes
        std::int64_t skipped; // slots passed over because the scan ran into them
    };
    // After the scan of `slot` ended at `end`: slot + 1 when it has not begun yet, else the first
    // slot still to come (an overrun keeps to the grid rather than shifting it).
    Next After(std::int64_t slot, SteadyTime end) const;

private:
    SteadyTime m_start;
    Nanoseconds m_interval;
};

// The longest wait between the starts of two attempts to connect unless told otherwise: short
// enough that a session is open and set up again within 3 s of the instrument's return, however
// long it was away (a failed open of an absent device takes milliseconds, of a silent one the
// driver's 2.3 s timeout, after which the next comes at once; a good one with its set-up well
// under a second).
inline constexpr Nanoseconds kDefaultRetryMax = std::chrono::seconds(1);

// How long to wait before each attempt to get a lost connection back: at once, then 0.25 s,
// doubling up to `longest`, then every `longest`.
Nanoseconds ReconnectDelay(int failedAttempts, Nanoseconds longest = kDefaultRetryMax);

} // namespace qvlog
