#include "WorkerInstrument.h"

#include "ProcessClock.h"

#include <cstdint>
#include <optional>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace qvlog {

void WorkerInstrument::RunWatched(const std::function<void()>& work, Nanoseconds grace) {
    using namespace std::chrono_literals;
    const int done = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (done < 0) {
        work(); // no way to watch: run it here, uninterruptible
        return;
    }
    std::thread worker([&] {
        work();
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(done, &one, sizeof one);
    });
    std::optional<SteadyTime> interruptAt;
    bool interrupted = false;
    int seen = m_signals.Count();
    while (true) {
        const SteadyTime now = std::chrono::steady_clock::now();
        const int stops = m_signals.Drain();
        if (stops > 0 && !interruptAt) {
            interruptAt = now + grace;
        }
        if (stops >= 2 && stops > seen) {
            interruptAt = now; // asked twice: no more waiting
        }
        seen = stops;
        if (interruptAt && now >= *interruptAt && !interrupted) {
            m_driver.Interrupt();
            interrupted = true;
        }
        SteadyTime until = now + 1s;
        if (interruptAt && !interrupted) {
            until = std::min(until, *interruptAt);
        }
        std::uint64_t count = 0;
        if (WaitReadable({done, m_signals.Fd()}, until) &&
            ::read(done, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
            break;
        }
        if (m_tick) {
            m_tick();
        }
    }
    worker.join();
    ::close(done);
}

ConnectOutcome WorkerInstrument::Connect() {
    ConnectOutcome outcome;
    RunWatched([&] { outcome = m_driver.Connect(); }, Nanoseconds(0));
    return outcome;
}

ScanOutcome WorkerInstrument::Scan() {
    ScanOutcome outcome;
    RunWatched([&] { outcome = m_driver.Scan(); }, m_scanGrace);
    return outcome;
}

} // namespace qvlog
