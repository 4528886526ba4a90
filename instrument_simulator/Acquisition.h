// Taking readings: the card's thermocouple voltages, the instrument's conversion with the
// configured type and reference junction, the averaging filter, and when each reading is done.
#pragma once

#include "Scenario.h"
#include "Settings.h"
#include "SimTime.h"

#include <vector>

namespace qvsim {

// What a reading that cannot be converted, or an open thermocouple, reads as.
inline constexpr double kOverRange = 9.9e37;

struct Reading {
    SimTime doneAt;
    double value; // in the unit of UNIT:TEMP, volts for a VOLT channel, or kOverRange
};

// The whole of one scan started at `start`: trigger count × sample count readings going round
// the scan list, each finished at its own time. Returns them in the order taken.
std::vector<Reading> TakeScan(const InstrumentSettings& settings, SimTime start,
                              Scenario& scenario);

// When the readings of a scan started at `start` are all done, without taking them.
SimTime ScanDuration(const InstrumentSettings& settings);

} // namespace qvsim
