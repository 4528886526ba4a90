// Pyrova's driver calls with its fixed values, as its three buttons make them.
#pragma once

#include "ScanControl.h"
#include "ScanSequence.h"
#include "ScanSettings.h"

#include <QV5318.h>

namespace pyrova_bench {

inline constexpr const char* kResourceName = scan_settings::kResourceName;
inline constexpr const char* kOptions = scan_settings::kOptionString;
inline constexpr const char* kSimulateOptions =
    "Simulate=1,RangeCheck=1,QueryInstrStatus=1,Cache=1";
inline constexpr int kReadingCapacity = CScanControl::kReadingCapacity;
inline constexpr int kFetchMaxTimeMs = scan_settings::kFetchMaxTimeMs;

inline ViStatus InitializeDevice(const char* options, ViSession* session) {
    return QV5318_InitWithOptions(kResourceName, VI_TRUE, VI_TRUE, options, session);
}

// Opens with the id query but without the reset, so the driver cannot know the instrument's
// settings: what Setup Scan sends then is what it sent before the cache knew the reset state.
inline ViStatus InitializeWithoutReset(const char* options, ViSession* session) {
    return QV5318_InitWithOptions(kResourceName, VI_TRUE, VI_FALSE, options, session);
}

// Setup Scan: the dialog's own fifteen operations (22 calls). Returns the first failing status,
// or VI_SUCCESS.
inline ViStatus SetupScan(ViSession s) {
    for (const ViStatus status : scan_sequence::ConfigureScan(s)) {
        if (status != VI_SUCCESS) {
            return status;
        }
    }
    return VI_SUCCESS;
}

// Start Scan: the scan, then its readings. Returns the fetch's status; `count` how many came.
inline ViStatus StartScan(ViSession s, ViReal64 (&readings)[kReadingCapacity], ViInt32& count) {
    count = 0;
    const ViStatus initiated = QV5318_Initiate(s);
    const ViStatus fetched =
        QV5318_FetchMultiPoint(s, kFetchMaxTimeMs, kReadingCapacity, readings, &count);
    return initiated != VI_SUCCESS ? initiated : fetched;
}

// How long the simulated instrument takes for the scan Setup Scan configures: the trigger delay
// in force (0 s), then for each of the 10 readings the channel delay (10 ms) plus one power-line
// cycle of integration at 50 Hz (NPLC DEF: 20 ms).
inline constexpr double kScanSeconds = 0.0 + 10 * (0.010 + 0.020);

} // namespace pyrova_bench
