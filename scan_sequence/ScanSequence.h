// The driver calls behind Initialize Device and Setup Scan. The scan dialog makes them with
// Pyrova's fixed values, the logger with the channels and thermocouple type it was given, and the
// headless callers (end-to-end tests, benchmarks) as the dialog does, so that all of them
// exercise the very same sequence.
#pragma once

#include "QV5318.h"
#include "ScanSettings.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace scan_sequence {

inline constexpr int kSetupSteps = 15;

// What a caller may choose of the scan; the defaults are Pyrova's.
struct ScanChoice {
    std::string channelList = scan_settings::kChannelList; // "101:110", "101,103:105"
    ViInt32 thermocouple = QV5318_VAL_TEMP_TC_K;
    ViInt32 sampleCount = 10; // readings a scan takes: one a channel
};

using SetupStatuses = std::array<ViStatus, kSetupSteps>;

// Called after each setup step with its number (1 to 15) and its status, before the next step
// runs: the driver's detail of a failure still belongs to that step.
using StepObserver = std::function<void(int step, ViStatus status)>;
// The same, and whether the sequence goes on.
using StepCheck = std::function<bool(int step, ViStatus status)>;

// Opens the session at the fixed resource, with id query and reset, passing the option string in
// a zero-filled 256-character buffer; the driver writes the handle into *cell.
ViStatus OpenSession(ViSession* cell);

// The fifteen configuration operations in order; each per-channel one runs on the channel session
// that QV5318_ChannelList(session, choice.channelList) returns just before it. Goes on while
// `goOn` says so (always without it) and returns the status of each step that ran, in order.
std::vector<ViStatus> ConfigureScan(ViSession session, const ScanChoice& choice,
                                    const StepCheck& goOn = {});

// Setup Scan: the sequence with Pyrova's choice, all fifteen steps whatever their statuses.
SetupStatuses ConfigureScan(ViSession session, const StepObserver& afterStep = {});

// What step `step` (1 to 15) sets, for a message: "the repeating filter on 101:110".
std::string StepWhat(int step, const ScanChoice& choice);

} // namespace scan_sequence
