#include "ScanControl.h"

#include "ReadingFormat.h"
#include "ScanSequence.h"
#include "ScanSettings.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();

} // namespace

CScanControl::CScanControl() {
    m_readings.fill(kNoReading);
}

void CScanControl::InitDisplayedFields() {
    m_strResource = scan_settings::kResourceName;
    m_nStartChan = scan_settings::kScanFirstChannel;
    m_nStopChan = scan_settings::kScanLastChannel;
    m_pSession.reset();
}

std::string CScanControl::DescribeRow(int row, const std::string& text) {
    const int entry = row >= 0 ? row % kRowsPerScan : 0;
    return reading_format::DescribeReading(scan_settings::kScanFirstChannel + entry,
                                           scan_settings::kReadingUnit, text);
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
        m_openFailure = m_strStatus;
        return;
    }
    m_openFailure.clear();
    m_setUpSinceOpen = false; // the open reset the instrument
    m_setupFailure.reset();
    ClearFailureMessage();
    EnableButton(ScanButton::SetupScan);
}

std::string CScanControl::DriverMessage(ViStatus status) const {
    std::array<ViChar, QV5318_ERROR_MESSAGE_SIZE> message{};
    QV5318_error_message(HeldSession(), status, message.data());
    message.back() = '\0'; // a driver that fills the whole buffer still leaves a terminated text
    return message.data();
}

std::string CScanControl::PressFailure(ViStatus status) const {
    if (HeldSession() == VI_NULL && !m_openFailure.empty()) {
        return "No instrument session is open: the last Initialize Device failed. " + m_openFailure;
    }
    std::string message = DriverMessage(status);
    if (status == VI_ERROR_CONN_LOST) {
        // The session is spent; the driver cannot know which button makes a new one.
        message += " Press Initialize Device, then Setup Scan, to go on.";
    }
    return message;
}

void CScanControl::ShowStatusText(std::string text) {
    m_strStatus = std::move(text);
    RefreshControls();
}

void CScanControl::ClearFailureMessage() {
    if (!m_strStatus.empty()) {
        ShowStatusText(std::string());
    }
}

void CScanControl::ReportStatus(ViStatus status) {
    ShowStatusText(DriverMessage(status));
}

void CScanControl::OnSetupScan() {
    // A fixed sequence: no status stops it, and m_status ends with the last call's. The message
    // of the first failure is asked for at once, while the driver's detail is still that call's.
    std::optional<std::string> firstFailure;
    const auto statuses =
        scan_sequence::ConfigureScan(HeldSession(), [this, &firstFailure](int, ViStatus status) {
            if (status != VI_SUCCESS && !firstFailure) {
                firstFailure = PressFailure(status);
            }
        });
    m_status = statuses.back();
    m_setUpSinceOpen = true;
    m_setupFailure = firstFailure;
    if (firstFailure) {
        ShowStatusText(std::move(*firstFailure));
    } else {
        ClearFailureMessage();
    }
    EnableButton(ScanButton::StartScan);
}

void CScanControl::OnStartScan() {
    const ViSession session = HeldSession();
    // Its status is not kept in m_status, but a failed start is what the user must see: the
    // fetch after it fails or brings readings of an older scan.
    std::optional<std::string> failure;
    if (const ViStatus started = QV5318_Initiate(session); started != VI_SUCCESS) {
        failure = PressFailure(started);
    }

    // Nothing a previous scan left may pass for a reading of this one.
    m_readings.fill(kNoReading);
    ViInt32 count = 0;
    m_status = QV5318_FetchMultiPoint(session, scan_settings::kFetchMaxTimeMs, kReadingCapacity,
                                      m_readings.data(), &count);

    const int delivered = std::clamp<int>(count, 0, kReadingCapacity);
    if (!failure && m_status != VI_SUCCESS) {
        failure = PressFailure(m_status);
    }
    // Start Scan stays usable after a new Initialize Device, whose reset undid the setup.
    if (!failure && !m_setUpSinceOpen && session != VI_NULL) {
        failure = "Setup Scan has not run since Initialize Device reset the instrument: these "
                  "readings use its reset settings, not the thermocouple setup. Press Setup Scan, "
                  "then Start Scan.";
    }
    if (!failure && m_setupFailure) {
        failure = "These readings follow a Setup Scan that failed, so they may not be of the "
                  "thermocouple setup. Setup Scan said: " +
                  *m_setupFailure;
    }
    if (!failure && delivered < kRowsPerScan) {
        failure = std::to_string(delivered) + " of " + std::to_string(kRowsPerScan) +
                  " readings arrived; the rows without a reading show ---.";
    }
    for (int i = 0; i < kRowsPerScan; ++i) {
        AppendReading(i < delivered ? reading_format::FormatReading(m_readings[i])
                                    : std::string(reading_format::kNotDelivered));
    }
    m_strStatus = failure.value_or(std::string());
    RefreshControls();
}

void CScanControl::CloseSession() {
    if (m_pSession) {
        QV5318_close(*m_pSession);
    }
}
