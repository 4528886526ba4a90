#include "DriverInstrument.h"

#include "ScanSequence.h"
#include "ScanSettings.h"
#include "Text.h"

#include <array>
#include <cmath>

namespace qvlog {
namespace {

// The fetch waits for the scan itself (about 30 ms a channel) and far more, for a slow
// instrument; one that says nothing in that time is taken as gone.
ViInt32 FetchMaxTimeMs(std::size_t channels) {
    return static_cast<ViInt32>(10'000 + 500 * channels);
}

} // namespace

ScanKind KindOfStatus(ViStatus status) {
    if (status >= VI_SUCCESS) {
        return ScanKind::Done;
    }
    switch (status) {
    case VI_ERROR_CONN_LOST:
    case VI_ERROR_IO:
    case VI_ERROR_RSRC_NFOUND:
    case VI_ERROR_INV_OBJECT:
    case VI_ERROR_TMO:
    case IVIDMM_ERROR_MAX_TIME_EXCEEDED:
        return ScanKind::Lost;
    default:
        return ScanKind::Failed;
    }
}

DriverInstrument::DriverInstrument(ScanSetup setup)
    : m_setup(std::move(setup)),
      m_thermocouple(
          ThermocoupleCode(std::string(1, m_setup.type)).value_or(QV5318_VAL_TEMP_TC_K)) {}

DriverInstrument::~DriverInstrument() {
    Close();
}

std::string DriverInstrument::Message(ViSession session, ViStatus status) const {
    std::array<ViChar, QV5318_ERROR_MESSAGE_SIZE> text{};
    QV5318_error_message(session, status, text.data());
    text.back() = '\0';
    return Printable(text.data());
}

ConnectOutcome DriverInstrument::Connect() {
    ConnectOutcome outcome;
    Close();
    if (m_interrupted) {
        outcome.stopped = true;
        return outcome;
    }
    // Pyrova's own options, in a buffer of the size the driver reads them from.
    std::array<char, scan_settings::kOptionBufferSize> options{};
    std::copy_n(scan_settings::kOptionString,
                std::char_traits<char>::length(scan_settings::kOptionString), options.begin());
    ViSession session = VI_NULL;
    const ViStatus opened = QV5318_InitWithOptions(m_setup.resource.c_str(), VI_TRUE, VI_TRUE,
                                                   options.data(), &session);
    if (opened < VI_SUCCESS) {
        // The detail of a failed open belongs to this thread, not to a session.
        outcome.message =
            "opening " + Quoted(m_setup.resource, 40) + ": " + Message(VI_NULL, opened);
        if (session != VI_NULL) {
            QV5318_close(session);
        }
        outcome.stopped = m_interrupted;
        return outcome;
    }
    m_session = session;
    if (m_interrupted) {
        // Interrupt came between the open and here: whoever takes the handle closes it.
        if (m_session.exchange(VI_NULL) == session) {
            QV5318_close(session);
        }
        outcome.stopped = true;
        return outcome;
    }

    const std::string list = ChannelListText(m_setup.channels);
    m_channels = QV5318_ChannelList(session, list.c_str());
    if (m_channels == VI_NULL) {
        outcome.message =
            "setting up channels " + list + ": " + Message(session, IVI_ERROR_UNKNOWN_CHANNEL_NAME);
        outcome.stopped = m_interrupted;
        Close();
        return outcome;
    }
    // Setup Scan's own sequence, on the channels and with the type asked for; the first step
    // that fails ends it, with the driver's detail of that step.
    scan_sequence::ScanChoice choice;
    choice.channelList = list;
    choice.thermocouple = m_thermocouple;
    choice.sampleCount = static_cast<ViInt32>(m_setup.channels.size());
    std::string failure;
    scan_sequence::ConfigureScan(session, choice, [&](int step, ViStatus status) {
        if (status >= VI_SUCCESS) {
            return true;
        }
        failure =
            "setting up " + scan_sequence::StepWhat(step, choice) + ": " + Message(session, status);
        return false;
    });
    if (!failure.empty()) {
        outcome.message = std::move(failure);
        outcome.stopped = m_interrupted;
        Close();
        return outcome;
    }
    outcome.connected = true;
    return outcome;
}

ScanOutcome DriverInstrument::Scan() {
    ScanOutcome outcome;
    const ViSession session = m_session;
    auto failed = [&](const char* what, ViStatus status) {
        outcome.kind = m_interrupted ? ScanKind::Stopped : KindOfStatus(status);
        outcome.message = std::string(what) + ": " + Message(session, status);
        return outcome;
    };
    if (m_interrupted) {
        outcome.kind = ScanKind::Stopped;
        return outcome;
    }
    const ViStatus started = QV5318_Initiate(session);
    if (started < VI_SUCCESS) {
        return failed("starting the scan", started);
    }
    const std::size_t channels = m_setup.channels.size();
    // One place more than the scan has, to see an instrument that sends more readings.
    std::vector<ViReal64> readings(channels + 1, 0.0);
    ViInt32 actual = 0;
    const ViStatus fetched =
        QV5318_FetchMultiPoint(session, FetchMaxTimeMs(channels),
                               static_cast<ViInt32>(readings.size()), readings.data(), &actual);
    if (fetched < VI_SUCCESS) {
        return failed("fetching the readings", fetched);
    }
    if (m_interrupted) {
        outcome.kind = ScanKind::Stopped;
        return outcome;
    }
    if (actual > static_cast<ViInt32>(channels)) {
        outcome.kind = ScanKind::Failed;
        outcome.message = "fetching the readings: the instrument sent more readings than the " +
                          std::to_string(channels) + " of the scan";
        return outcome;
    }
    readings.resize(static_cast<std::size_t>(std::max<ViInt32>(actual, 0)));
    outcome.readings = std::move(readings);
    return outcome;
}

void DriverInstrument::Close() {
    const ViSession session = m_session.exchange(VI_NULL);
    m_channels = VI_NULL;
    if (session != VI_NULL) {
        QV5318_close(session);
    }
}

void DriverInstrument::Interrupt() {
    m_interrupted = true;
    // Only the handle is shared with the thread that works: whoever takes it closes it.
    const ViSession session = m_session.exchange(VI_NULL);
    if (session != VI_NULL) {
        QV5318_close(session);
    }
}

} // namespace qvlog
