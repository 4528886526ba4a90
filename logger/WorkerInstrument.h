// The driver's calls on a worker thread, so that the main thread keeps watching for stop
// signals. A stop during a scan lets it finish within a grace time (its row is then written),
// else closes the session, which wakes the waiting call, and the scan has no row; a second stop
// signal does that at once. A stop while connecting ends it as soon as the driver lets go.
#pragma once

#include "DriverInstrument.h"
#include "Schedule.h"
#include "StopSignals.h"

#include <functional>

namespace qvlog {

class WorkerInstrument final : public Instrument {
public:
    WorkerInstrument(DriverInstrument& driver, StopSignals& signals, Nanoseconds scanGrace,
                     std::function<void()> tick)
        : m_driver(driver), m_signals(signals), m_scanGrace(scanGrace), m_tick(std::move(tick)) {}

    ConnectOutcome Connect() override;
    ScanOutcome Scan() override;
    void Close() override { m_driver.Close(); }

private:
    // Runs `work` on a thread until it returns; after a stop, interrupts it once `grace` passed.
    void RunWatched(const std::function<void()>& work, Nanoseconds grace);

    DriverInstrument& m_driver;
    StopSignals& m_signals;
    Nanoseconds m_scanGrace;
    std::function<void()> m_tick;
};

} // namespace qvlog
