#include "ProcessClock.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <vector>

namespace qvlog {

bool WaitReadable(const std::vector<int>& fds, SteadyTime until) {
    std::vector<pollfd> polled;
    for (int fd : fds) {
        polled.push_back({fd, POLLIN, 0});
    }
    while (true) {
        const Nanoseconds left = std::max(Nanoseconds(0), until - std::chrono::steady_clock::now());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec timeout{static_cast<time_t>(seconds.count()),
                               static_cast<long>((left - seconds).count())};
        const int ready = ::ppoll(polled.data(), polled.size(), &timeout, nullptr);
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

SteadyTime ProcessClock::Now() {
    return std::chrono::steady_clock::now();
}

SystemTime ProcessClock::WallNow() {
    return std::chrono::system_clock::now();
}

bool ProcessClock::SleepUntil(SteadyTime when) {
    using namespace std::chrono_literals;
    while (!StopRequested()) {
        const SteadyTime now = Now();
        if (now >= when) {
            return true;
        }
        // Wake each second for the progress line's countdown.
        if (WaitReadable({m_signals.Fd()}, std::min(when, now + 1s))) {
            m_signals.Drain();
        }
        if (m_tick) {
            m_tick();
        }
    }
    return false;
}

bool ProcessClock::StopRequested() {
    return m_signals.Drain() > 0;
}

} // namespace qvlog
