// How long the scan the instrument was last set up for takes, from the settings the driver knows
// it holds, by the timing docs/protocol.md documents ("Scanning"): after each trigger the trigger
// delay, then for each reading the channel delay and the channel's integration time, readings at
// least the sample timer apart with the timer as sample source.
#pragma once

#include "SettingCache.h"

#include <optional>

namespace qv5318 {

// Seconds, or nothing when a setting it depends on is unknown, or the trigger waits on something
// outside the instrument (BUS or EXT: a scan may then legitimately wait without end).
std::optional<double> ExpectedScanSeconds(const SettingCache& cache);

} // namespace qv5318
