// Pyrova's own scan, as scan_control makes it, and the lines docs/protocol.md says it sends.
#pragma once

#include "ProtocolDoc.h"
#include "ScanControl.h"
#include "ScanSequence.h"
#include "ScanSettings.h"

#include <QV5318.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace driver_test {

// What goes on the line for InitWithOptions (id query and reset), Setup Scan and Start Scan
// with QueryInstrStatus and Cache on, as docs/protocol.md documents it.
inline const std::vector<std::string>& PyrovaGoldenLines() {
    static const std::vector<std::string> lines = protocol_doc::PyrovaScanLines();
    return lines;
}

struct StartedScan {
    ViStatus status = VI_SUCCESS; // the first failure of INIT and the fetch, else the fetch's
    std::vector<double> readings; // the ones the fetch says it stored
};

// Start Scan as the dialog makes it: QV5318_Initiate, then the fetch into a buffer of the
// dialog's size with its time limit. Fails the test if the fetch wrote past its count.
inline StartedScan StartScan(ViSession session) {
    StartedScan scan;
    scan.status = QV5318_Initiate(session);
    constexpr double kUntouched = -12345.0;
    std::vector<double> buffer(CScanControl::kReadingCapacity, kUntouched);
    ViInt32 count = -1;
    const ViStatus fetched =
        QV5318_FetchMultiPoint(session, scan_settings::kFetchMaxTimeMs,
                               CScanControl::kReadingCapacity, buffer.data(), &count);
    if (scan.status == VI_SUCCESS) {
        scan.status = fetched;
    }
    EXPECT_GE(count, 0);
    EXPECT_LE(count, CScanControl::kReadingCapacity);
    const auto stored =
        buffer.begin() + std::clamp<ViInt32>(count, 0, CScanControl::kReadingCapacity);
    EXPECT_TRUE(std::all_of(stored, buffer.end(), [](double r) { return r == kUntouched; }))
        << "the fetch wrote past the " << count << " readings it reported";
    scan.readings.assign(buffer.begin(), stored);
    return scan;
}

// Ten NR3 readings, as the instrument writes them.
inline std::string TenReadings() {
    std::string text;
    for (int i = 0; i < 10; ++i) {
        text += (i ? "," : "") + std::string("+2.34") + std::to_string(i) + "0000E+01";
    }
    return text;
}

} // namespace driver_test
