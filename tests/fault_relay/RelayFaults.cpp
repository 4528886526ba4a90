/*
 * Turns the fault and stray enumerators into fixed text and advances the seeded generator behind
 * the relay's random choices. The lookups keep no state and return views of string literals, which
 * stay valid for the whole run. The generator's only state is one 64-bit word, so the order of
 * draws decides what a seed reproduces.
 */
#include "RelayFaults.h"

namespace fault_relay {

std::string_view FaultName(FaultKind kind) {
    switch (kind) {
    case FaultKind::DropByte:
        return "drop a reply byte";
    case FaultKind::DropLine:
        return "drop a reply";
    case FaultKind::DoubleLine:
        return "double a reply";
    case FaultKind::SplitPastTimeout:
        return "split past the timeout";
    case FaultKind::Delay:
        return "delay a reply";
    case FaultKind::StrayBefore:
        return "stray line before a reply";
    case FaultKind::StrayAfter:
        return "stray line after a reply";
    case FaultKind::DropCommandByte:
        return "drop a command byte";
    case FaultKind::Silence:
        return "silent for a while";
    case FaultKind::HangUp:
        return "hang up";
    case FaultKind::DigitChanged:
        return "digit changed (8N1 blind)";
    case FaultKind::BitFlip:
        return "flip a reply bit";
    case FaultKind::InsertByte:
        return "insert a reply byte";
    case FaultKind::CommandHeadLost:
        return "lose a command's head";
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new kind lacks its name.
    return "?";
}

// Each id is distinct and free of spaces, so it fits in one command-line argument; the list in the
// header has to change with it.
std::string_view FaultId(FaultKind kind) {
    switch (kind) {
    case FaultKind::DropByte:
        return "drop-byte";
    case FaultKind::DropLine:
        return "drop-line";
    case FaultKind::DoubleLine:
        return "double";
    case FaultKind::SplitPastTimeout:
        return "split";
    case FaultKind::Delay:
        return "delay";
    case FaultKind::StrayBefore:
        return "stray-before";
    case FaultKind::StrayAfter:
        return "stray-after";
    case FaultKind::DropCommandByte:
        return "drop-command-byte";
    case FaultKind::Silence:
        return "silence";
    case FaultKind::HangUp:
        return "hang-up";
    case FaultKind::DigitChanged:
        return "digit";
    case FaultKind::BitFlip:
        return "bit-flip";
    case FaultKind::InsertByte:
        return "insert-byte";
    case FaultKind::CommandHeadLost:
        return "command-head";
    }
    return "?";
}

std::string_view StrayName(Stray stray) {
    switch (stray) {
    case Stray::NoError:
        return "no-error status";
    case Stray::One:
        return "1";
    case Stray::Number:
        return "number";
    case Stray::Readings:
        return "reading list";
    case Stray::Replay:
        return "replayed reply";
    }
    return "?";
}

std::uint64_t Random::Next() {
    // Unsigned addition wraps, and the step is odd, so the state visits all 2^64 values before
    // repeating; seed 0 works too. The mixing below changes only the copy z.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    // Folds high bits into the low ones, which Below's remainder depends on for a small n.
    return z ^ (z >> 31);
}

} // namespace fault_relay
