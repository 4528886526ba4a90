/*
 * Turns deadlines and byte counts into whole milliseconds, rounded up and capped at INT_MAX.
 */
#include "Transport.h"

#include <climits>

namespace qv5318 {

int Deadline::RemainingMs(Clock::time_point now) const {
    if (m_never) {
        return -1;
    }
    const auto left = m_at - now;
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    // Rounded down, a last 0.4 ms would read as 0, a deadline already passed.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

int WireTimeMs(std::size_t bytes, int baud) {
    if (baud <= 0) {
        return 0;
    }
    // 12 bytes at 9600 baud: 120000 / 9600 = 12.5, so 13 ms.
    const unsigned long long bits = static_cast<unsigned long long>(bytes) * 10ULL * 1000ULL;
    const unsigned long long ms =
        (bits + static_cast<unsigned long long>(baud) - 1) / static_cast<unsigned long long>(baud);
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

} // namespace qv5318
