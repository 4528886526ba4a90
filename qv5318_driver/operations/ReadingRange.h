// What a reading can physically be: a thermocouple's temperature lies within the range its
// type's ITS-90 reference functions cover, so a reading outside it (the instrument's over-range
// value aside) was damaged on its way, or is none the thermocouple gave.
#pragma once

#include "SettingCache.h"

#include <optional>
#include <vector>

namespace qv5318 {

struct ReadingRange {
    double low = 0;
    double high = 0;
    bool Holds(double reading) const { return reading >= low && reading <= high; }
};

// The range of a channel's readings in the unit in use, from what the instrument confirmed
// (function, transducer, thermocouple type, unit); nothing when any of it is unknown, or the
// channel measures something else.
std::optional<ReadingRange> PossibleReadings(const SettingCache& known, int channel);

// The channels of the scan list the instrument confirmed, in scan order; empty when unknown.
std::vector<int> ScanChannels(const SettingCache& known);

} // namespace qv5318
