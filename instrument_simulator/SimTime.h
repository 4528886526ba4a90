// Time inside the simulated instrument: how long since it was switched on.
#pragma once

#include <chrono>

namespace qvsim {

using SimTime = std::chrono::nanoseconds;

inline SimTime FromSeconds(double seconds) {
    return std::chrono::duration_cast<SimTime>(std::chrono::duration<double>(seconds));
}

inline double ToSeconds(SimTime time) {
    return std::chrono::duration<double>(time).count();
}

} // namespace qvsim
