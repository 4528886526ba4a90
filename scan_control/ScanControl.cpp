#include "ScanControl.h"

#include "ReadingFormat.h"
#include "ScanSequence.h"
#include "ScanSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();

} // namespace

CScanControl::CScanControl() {
    m_readings.fill(kNoReading);
}

void CScanControl::InitDisplayedFields() {
    m_strResource = scan_settings::kResourceName;
    m_nStartChan = scan_settings::kFirstChannel;
    m_nStopChan = scan_settings::kLastChannel;
    m_pSession.reset();
}

void CScanControl::OnInitializeDevice() {
    // The port can be held by one session only: free it before opening again. A failed open
    // leaves VI_NULL in its cell, so only a session that was really handed out is closed.
    if (m_pSession && *m_pSession != VI_NULL) {
        QV5318_close(*m_pSession);
    }
    m_pSession = std::make_unique<ViSession>(VI_NULL);

    m_status = scan_sequence::OpenSession(m_pSession.get());
    // A warning counts as a failure here: the user sees it and Setup Scan stays as it was.
    if (m_status != VI_SUCCESS) {
        ReportStatus(m_status);
        return;
    }
    EnableButton(ScanButton::SetupScan);
}

void CScanControl::ReportStatus(ViStatus status) {
    std::array<ViChar, QV5318_ERROR_MESSAGE_SIZE> message{};
    QV5318_error_message(HeldSession(), status, message.data());
    message.back() = '\0'; // a driver that fills the whole buffer still leaves a terminated text
    m_strStatus = message.data();
    RefreshControls();
}

void CScanControl::OnSetupScan() {
    // A fixed sequence: no status stops it, and m_status ends with the last call's.
    m_status = scan_sequence::ConfigureScan(HeldSession()).back();
    EnableButton(ScanButton::StartScan);
}

void CScanControl::OnStartScan() {
    const ViSession session = HeldSession();
    QV5318_Initiate(session); // a failed start shows as a failed fetch

    // Nothing a previous scan left may pass for a reading of this one.
    m_readings.fill(kNoReading);
    ViInt32 count = 0;
    m_status = QV5318_FetchMultiPoint(session, scan_settings::kFetchMaxTimeMs, kReadingCapacity,
                                      m_readings.data(), &count);

    const int delivered = std::clamp<int>(count, 0, kReadingCapacity);
    for (int i = 0; i < kRowsPerScan; ++i) {
        AppendReading(i < delivered ? reading_format::FormatReading(m_readings[i])
                                    : std::string(reading_format::kNotDelivered));
    }
    RefreshControls();
}

void CScanControl::CloseSession() {
    if (m_pSession) {
        QV5318_close(*m_pSession);
    }
}
