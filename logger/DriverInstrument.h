// The scan through the driver's C interface (QV5318.h): the same settings as Pyrova's scan,
// on the channels and with the thermocouple type asked for.
#pragma once

#include "LoggedInstrument.h"
#include "QV5318.h"
#include "ScanSetup.h"

#include <atomic>

namespace qvlog {

// How a scan's status decides what comes next. Warnings (an over-range reading) are Done;
// a hang-up, an I/O error, a vanished device or no answer at all are Lost; the rest (an
// instrument error, a reply that cannot be read) are Failed.
ScanKind KindOfStatus(ViStatus status);

class DriverInstrument final : public Instrument {
public:
    explicit DriverInstrument(ScanSetup setup);
    ~DriverInstrument() override;

    // QV5318_InitWithOptions with id query and reset, then the configuration calls.
    ConnectOutcome Connect() override;
    // QV5318_Initiate, then QV5318_FetchMultiPoint.
    ScanOutcome Scan() override;
    void Close() override;

    // From another thread: closes the session, which wakes a call waiting on the instrument;
    // the call in progress and every later one end as stopped.
    void Interrupt();

private:
    std::string Message(ViSession session, ViStatus status) const;

    ScanSetup m_setup;
    ViInt32 m_thermocouple;
    std::atomic<ViSession> m_session{VI_NULL};
    ViSession m_channels = VI_NULL;
    std::atomic<bool> m_interrupted{false};
};

} // namespace qvlog
