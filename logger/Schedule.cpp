#include "Schedule.h"

#include <algorithm>

namespace qvlog {

std::int64_t Schedule::FirstSlotFrom(SteadyTime when) const {
    if (when <= m_start) {
        return 0;
    }
    const Nanoseconds since = when - m_start;
    // Rounded up: a time exactly on a slot's start is that slot.
    return (since.count() + m_interval.count() - 1) / m_interval.count();
}

Schedule::Next Schedule::After(std::int64_t slot, SteadyTime end) const {
    const std::int64_t next = std::max(slot + 1, FirstSlotFrom(end));
    return Next{next, next - (slot + 1)};
}

Nanoseconds ReconnectDelay(int failedAttempts, Nanoseconds longest) {
    using namespace std::chrono_literals;
    if (failedAttempts <= 0) {
        return 0ns;
    }
    Nanoseconds delay = 250ms;
    for (int i = 1; i < failedAttempts && delay < longest; ++i) {
        delay *= 2;
    }
    return std::min(delay, longest);
}

} // namespace qvlog
