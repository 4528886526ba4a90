#include "ScanControl.h"

#include "ReadingFormat.h"
#include "ScanSequence.h"
#include "ScanSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using press_messages::FieldText;
using press_messages::Line;
using press_messages::Next;
using press_messages::Press;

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

std::string CScanControl::ReadingsTable(const std::vector<std::string>& rows) {
    std::string table = "Scan\tChannel\tReading\tUnit\n";
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::string& text = rows[row];
        const std::size_t first = text.find_first_not_of(' ');
        const std::string reading = first == std::string::npos ? text : text.substr(first);
        // Only a number has a unit: the marks say there is none.
        const bool number =
            text != reading_format::kNotDelivered && text != reading_format::kOverRange;
        table += std::to_string(row / kRowsPerScan + 1) + '\t' +
                 std::to_string(scan_settings::kScanFirstChannel +
                                static_cast<int>(row % kRowsPerScan)) +
                 '\t' + reading + '\t' + (number ? scan_settings::kReadingUnit : "") + '\n';
    }
    return table;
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
        m_strOpenFailure = DriverMessage(m_status);
        ShowStatusText(FieldText(m_strOpenFailure, Line(Press::InitializeDevice, Next::Again)));
        return;
    }
    m_strOpenFailure.clear();
    m_bSetUpSinceOpen = false; // the open reset the instrument
    m_strSetupFailure.clear();
    ClearFailureMessage();
    EnableButton(ScanButton::SetupScan);
}

std::string CScanControl::DriverMessage(ViStatus status) const {
    std::array<ViChar, QV5318_ERROR_MESSAGE_SIZE> message{};
    QV5318_error_message(HeldSession(), status, message.data());
    message.back() = '\0'; // a driver that fills the whole buffer still leaves a terminated text
    return message.data();
}

CScanControl::Failure CScanControl::PressFailure(Press press, ViStatus status) const {
    if (HeldSession() == VI_NULL && !m_strOpenFailure.empty()) {
        return {m_strOpenFailure, Line(press, Next::NoSession)};
    }
    return {DriverMessage(status), Line(press, press_messages::NextOfStatus(press, status))};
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
    std::optional<Failure> firstFailure;
    const auto statuses =
        scan_sequence::ConfigureScan(HeldSession(), [this, &firstFailure](int, ViStatus status) {
            if (status != VI_SUCCESS && !firstFailure) {
                firstFailure = PressFailure(Press::SetupScan, status);
            }
        });
    m_status = statuses.back();
    m_bSetUpSinceOpen = true;
    m_strSetupFailure.clear();
    if (firstFailure) {
        m_strSetupFailure = firstFailure->message; // Start Scan shows it beside its readings
        ShowStatusText(firstFailure->Text());
    } else {
        ClearFailureMessage();
    }
    EnableButton(ScanButton::StartScan);
}

std::string CScanControl::ReadingsNote(ViStatus fetched, int delivered) const {
    // A warning's message, as the driver wrote it, comes first.
    const std::string warning = fetched != VI_SUCCESS ? DriverMessage(fetched) : std::string();
    // Start Scan stays usable after a new Initialize Device, whose reset undid the setup.
    if (!m_bSetUpSinceOpen && HeldSession() != VI_NULL) {
        return FieldText(warning, Line(Press::StartScan, Next::ResetSettings));
    }
    if (!m_strSetupFailure.empty()) {
        return FieldText(m_strSetupFailure, Line(Press::StartScan, Next::AfterFailedSetup));
    }
    press_messages::Facts facts;
    facts.delivered = delivered;
    if (delivered < kRowsPerScan) {
        return FieldText(warning, Line(Press::StartScan, Next::FewerReadings, facts));
    }
    for (int i = 0; i < kRowsPerScan; ++i) {
        if (!std::isfinite(m_readings[static_cast<std::size_t>(i)])) {
            facts.overloadChannels.push_back(scan_settings::kScanFirstChannel + i);
        }
    }
    if (!facts.overloadChannels.empty()) {
        return FieldText(warning, Line(Press::StartScan, Next::Overload, facts));
    }
    if (fetched != VI_SUCCESS) {
        return FieldText(warning, Line(Press::StartScan, Next::Again));
    }
    return std::string();
}

void CScanControl::OnStartScan() {
    const ViSession session = HeldSession();
    // Its status is not kept in m_status, but a failed start is what the user must see: the
    // fetch after it fails or brings readings of an older scan.
    std::optional<std::string> failure;
    if (const ViStatus started = QV5318_Initiate(session); started != VI_SUCCESS) {
        if (started == IVI_ERROR_INSTRUMENT_STATUS && !m_bSetUpSinceOpen && session != VI_NULL) {
            // The reset of the latest open is the likely reason: the way on is Setup Scan.
            failure = FieldText(DriverMessage(started), Line(Press::StartScan, Next::AfterReset));
        } else {
            failure = PressFailure(Press::StartScan, started).Text();
        }
    }

    // Nothing a previous scan left may pass for a reading of this one.
    m_readings.fill(kNoReading);
    ViInt32 count = 0;
    m_status = QV5318_FetchMultiPoint(session, scan_settings::kFetchMaxTimeMs, kReadingCapacity,
                                      m_readings.data(), &count);

    const int delivered = std::clamp<int>(count, 0, kReadingCapacity);
    if (!failure && m_status == IVI_ERROR_UNEXPECTED_RESPONSE && delivered > 0 &&
        delivered < kRowsPerScan && session != VI_NULL) {
        // Part of the readings came: the rows say what arrived, as after a short reply the
        // driver took for whole.
        press_messages::Facts facts;
        facts.delivered = delivered;
        failure =
            FieldText(DriverMessage(m_status), Line(Press::StartScan, Next::FewerReadings, facts));
    }
    if (!failure && m_status < VI_SUCCESS) {
        failure = PressFailure(Press::StartScan, m_status).Text();
    }
    if (!failure) {
        failure = ReadingsNote(m_status, delivered);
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
