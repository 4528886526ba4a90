#include "WireTiming.h"

namespace qvsim {
namespace {
constexpr long long kBitsPerByte = 10;
constexpr long long kNanosecondsPerSecond = 1'000'000'000;
} // namespace

SimTime WireTiming::Bytes(std::size_t count) const {
    // Rounded up: a byte is never released before its stop bit ends.
    const long long bits = static_cast<long long>(count) * kBitsPerByte;
    return SimTime{(bits * kNanosecondsPerSecond + m_baud - 1) / m_baud};
}

std::size_t WireTiming::BytesDoneBy(SimTime start, SimTime now) const {
    if (now <= start) {
        return 0;
    }
    const long long elapsed = (now - start).count();
    return static_cast<std::size_t>(elapsed * m_baud / (kBitsPerByte * kNanosecondsPerSecond));
}

} // namespace qvsim
