// Readings for Simulate=1: what a scan with the simulated settings would plausibly return.
#pragma once

#include "SettingCache.h"

#include <cstddef>
#include <span>

namespace qv5318 {

// Trigger count × sample count readings (capped at out.size()), going round the scan list:
// room temperatures near 23 °C in the unit set, or microvolts for a DC volts channel. The same
// settings always give the same readings. Returns how many it stored.
std::size_t SimulateReadings(const SettingCache& state, std::span<double> out);

} // namespace qv5318
