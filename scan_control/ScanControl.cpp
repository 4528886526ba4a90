#include "ScanControl.h"

#include "ReadingFormat.h"
#include "ScanSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

    std::array<char, scan_settings::kOptionBufferSize> options{};
    std::strncpy(options.data(), scan_settings::kOptionString, options.size() - 1);

    m_status = QV5318_InitWithOptions(scan_settings::kResourceName, scan_settings::kIdQuery,
                                      scan_settings::kReset, options.data(), m_pSession.get());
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

ViSession CScanControl::Channels() const {
    return QV5318_ChannelList(HeldSession(), scan_settings::kChannelList);
}

void CScanControl::OnSetupScan() {
    // A fixed sequence: no status stops it, and m_status ends with the last call's.
    const ViSession session = HeldSession();
    m_status = QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_TEMPERATURE_UNITS,
                                          QV5318_VAL_UNITS_CELSIUS);
    m_status = QV5318_ConfigureMeasurement(Channels(), QV5318_VAL_TEMPERATURE,
                                           QV5318_VAL_AUTO_RANGE_ON, 0.0001);
    m_status = QV5318_ConfigureTransducerType(Channels(), QV5318_VAL_THERMOCOUPLE);
    m_status = QV5318_ConfigureThermocouple(Channels(), QV5318_VAL_TEMP_TC_K,
                                            QV5318_VAL_TEMP_REF_JUNC_INTERNAL);
    m_status = QV5318_ConfigureApertureTimeInfo(Channels(), QV5318_VAL_APERTURE_DEFAULT,
                                                QV5318_VAL_APERTURE_POWER_CYCLES);
    m_status = QV5318_ConfigureFilter(Channels(), QV5318_VAL_FILTER_REPEATING, 10, 0.1, VI_TRUE);
    m_status = QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_INPUT_TERMINALS,
                                          QV5318_VAL_TERMINALS_CARD);
    m_status = QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_OPEN_TC_CHECK, 1);
    m_status = QV5318_ConfigureTrigger(session, QV5318_VAL_IMMEDIATE, 0.1);
    m_status = QV5318_ConfigureMultiPoint(Channels(), 1, 10, QV5318_VAL_IMMEDIATE, 0.0);
    m_status = QV5318_ConfigureTrigger(session, QV5318_VAL_IMMEDIATE, 0.0);
    m_status = QV5318_ConfigureMultiPoint(Channels(), 1, 10, QV5318_VAL_IMMEDIATE, 0.0);
    m_status = QV5318_SetAttributeViBoolean(session, "", QV5318_ATTR_DISPLAY_ENABLED, VI_TRUE);
    m_status = QV5318_SetAttributeViInt32(session, "", QV5318_ATTR_CHANNEL_DELAY_MS, 10);
    m_status =
        QV5318_SetAttributeViInt32(session, "", QV5318_ATTR_AUTO_ZERO, QV5318_VAL_AUTO_ZERO_ON);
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
