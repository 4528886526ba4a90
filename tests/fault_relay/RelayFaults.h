// The faults the relay plants on the line between the driver and the instrument, one at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace fault_relay {

enum class FaultKind {
    DropByte,         // one byte of a reply (its LF included) never arrives
    DropLine,         // a whole reply never arrives
    DoubleLine,       // a reply arrives twice
    SplitPastTimeout, // a reply stops in the middle for longer than the reply timeout
    Delay,            // a reply (and those behind it) comes late, within the reply timeout
    StrayBefore,      // a well-formed line nobody asked for arrives while a query waits
    StrayAfter,       // a well-formed line nobody asked for follows a reply
    DropCommandByte,  // one byte of a command never reaches the instrument
    Silence,          // the line carries nothing either way for a while, then works again
    HangUp,           // the port hangs up instead of a reply; a new one is there at once
    DigitChanged,     // one digit of a reply becomes another digit: a frame an 8N1 line
                      // cannot tell from a good one
    BitFlip,          // one bit of one byte of a reply (its LF included) flips
    InsertByte,       // a byte nobody sent appears somewhere in a reply
    CommandHeadLost,  // a command's first bytes never reach the instrument, as an overrun drops
};

inline constexpr std::array kFaultKinds{
    FaultKind::DropByte,         FaultKind::DropLine,        FaultKind::DoubleLine,
    FaultKind::SplitPastTimeout, FaultKind::Delay,           FaultKind::StrayBefore,
    FaultKind::StrayAfter,       FaultKind::DropCommandByte, FaultKind::Silence,
    FaultKind::HangUp,           FaultKind::DigitChanged,    FaultKind::BitFlip,
    FaultKind::InsertByte,       FaultKind::CommandHeadLost,
};

std::string_view FaultName(FaultKind kind);
// A short name for the command line: drop-byte, drop-line, double, split, delay, stray-before,
// stray-after, drop-command-byte, silence, hang-up, digit, bit-flip, insert-byte, command-head.
std::string_view FaultId(FaultKind kind);

// Whether the fault hits the line from the driver (the command) rather than a reply.
inline bool HitsCommand(FaultKind kind) {
    return kind == FaultKind::DropCommandByte || kind == FaultKind::StrayBefore ||
           kind == FaultKind::CommandHeadLost;
}

// What a stray line says: each is a line the driver may take for a reply.
enum class Stray {
    NoError,  // 0,"No error": the status field of every line
    One,      // 1 or +1: the answer of *OPC?
    Number,   // a number from 2 to 255: what a marker exchange reads back
    Readings, // a reading list of the shape of the last fetch reply, its digits new
    Replay,   // an earlier reply again, most often the last fetch's
};

std::string_view StrayName(Stray stray);

// A small, fast, well-defined generator (splitmix64), so a seed means the same on every
// platform and standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next();
    // Uniform in [0, n); n > 0.
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }
    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    bool Chance(double p) { return Unit() < p; }

private:
    std::uint64_t m_state;
};

} // namespace fault_relay
