// Timing of a serial line at a given baud rate: 10 bits a byte (start, 8 data, stop).
#pragma once

#include "SimTime.h"

#include <cstddef>

namespace qvsim {

class WireTiming {
public:
    explicit WireTiming(long baud) : m_baud(baud) {}

    // When byte `index` of a transmission started at `start` has its stop bit done. Each is
    // reckoned from the start, so rounding never adds up.
    SimTime ByteDone(SimTime start, std::size_t index) const { return start + Bytes(index + 1); }
    // How many bytes of a transmission started at `start` are done at `now`.
    std::size_t BytesDoneBy(SimTime start, SimTime now) const;
    // The time `count` bytes take.
    SimTime Bytes(std::size_t count) const;

private:
    long m_baud;
};

} // namespace qvsim
