// Pyrova's own driver calls (from scan_control), for tests that run them against the simulated
// instrument.
#pragma once

#include "QV5318.h"
#include "ScanControl.h"
#include "ScanSequence.h"
#include "ScanSettings.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pyrova_calls {

inline constexpr ViInt32 kFetchMs = scan_settings::kFetchMaxTimeMs;
inline constexpr ViInt32 kCapacity = CScanControl::kReadingCapacity;

// Opens exactly as Initialize Device does.
inline ViStatus Initialize(ViSession* session) {
    return scan_sequence::OpenSession(session);
}

struct StepStatus {
    int step; // 1 to 15
    ViStatus status;
};

// Setup Scan's fifteen operations as the dialog makes them, each with its status.
inline std::vector<StepStatus> SetupScan(ViSession s) {
    std::vector<StepStatus> steps;
    for (const ViStatus status : scan_sequence::ConfigureScan(s)) {
        steps.push_back({static_cast<int>(steps.size()) + 1, status});
    }
    return steps;
}

struct FetchedScan {
    ViInt32 count = 0;
    std::vector<ViReal64> readings;
};

std::string Message(ViSession session, ViStatus status);

// Setup Scan and Start Scan as the dialog makes them, each call expected to succeed.
inline FetchedScan ScanExpectingSuccess(ViSession s) {
    for (const StepStatus& step : SetupScan(s)) {
        EXPECT_EQ(step.status, VI_SUCCESS)
            << "step " << step.step << ": " << Message(s, step.status);
    }
    EXPECT_EQ(QV5318_Initiate(s), VI_SUCCESS);
    FetchedScan scan;
    scan.readings.assign(kCapacity, 0.0);
    const ViStatus fetched =
        QV5318_FetchMultiPoint(s, kFetchMs, kCapacity, scan.readings.data(), &scan.count);
    EXPECT_EQ(fetched, VI_SUCCESS) << Message(s, fetched);
    return scan;
}

inline std::string Message(ViSession session, ViStatus status) {
    std::array<ViChar, QV5318_ERROR_MESSAGE_SIZE> text{};
    QV5318_error_message(session, status, text.data());
    return std::string(text.data());
}

} // namespace pyrova_calls
