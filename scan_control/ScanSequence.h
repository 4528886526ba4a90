// The driver calls behind Initialize Device and Setup Scan, with Pyrova's fixed values. The scan
// dialog makes them, and so do the headless callers (end-to-end tests, benchmarks), so that all
// of them exercise the very same sequence.
#pragma once

#include "QV5318.h"

#include <array>
#include <functional>

namespace scan_sequence {

inline constexpr int kSetupSteps = 15;
using SetupStatuses = std::array<ViStatus, kSetupSteps>;

// Called after each setup step with its number (1 to 15) and its status, before the next step
// runs: the driver's detail of a failure still belongs to that step.
using StepObserver = std::function<void(int step, ViStatus status)>;

// Opens the session at the fixed resource, with id query and reset, passing the option string in
// a zero-filled 256-character buffer; the driver writes the handle into *cell.
ViStatus OpenSession(ViSession* cell);

// The fifteen configuration operations in order; each per-channel one runs on the channel session
// that QV5318_ChannelList(session, "101:110") returns just before it. No status stops the sequence.
SetupStatuses ConfigureScan(ViSession session, const StepObserver& afterStep = {});

} // namespace scan_sequence
