// The check values that prove a reply answers the line it was read for, and that the line arrived
// whole. A query line starts by setting the event status enable register to the first value
// ("*ESE n;") and ends by reading it back (";*ESE?"); a marker's further values follow as
// ";*ESE m;*ESE?" pairs. The reply ends in those values, in that order. A line nobody asked for,
// a reply to an earlier line or the rest of a broken one does not end in them; nor does a line
// that lost its head, since the register then still holds a value the driver never picks for it
// (the one it held before the line).
//
// Two strengths: a marker carries kMarkerValues random values (24 bits, so a stray line matches
// one with a chance of 2^-24) and proves that every line the instrument owed before it has
// arrived; after it, each line carries one value of a count, so no two lines since the last
// marker, nor any of the marker before, carry the same value (docs/driver.md, "Keeping step with
// the instrument", argues the odds).
#pragma once

#include <bitset>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv5318 {

// *ESE takes 0 to 255. The count skips 0 and 1, so that a lone "0" or "1" (an *ESR? or *OPC?
// answer) never reads as a check value. Markers take turns between two halves of the rest: the
// lines after one marker count up from 2 to 128, those after the next from 129 to 255, so a
// reply held back across a marker never carries a value of the lines after it. The low half
// comes first in a session: one digit for its first lines keeps a healthy line within the bytes
// it took before it carried any proof.
inline constexpr int kFirstCheckValue = 2;
inline constexpr int kLastLowCheckValue = 128;
inline constexpr int kLastCheckValue = 255;
inline constexpr std::size_t kMarkerValues = 3;

struct Proof {
    std::vector<int> values; // as asked back, in order
    bool marker = false;     // random values that also prove the line is in step again

    // "*ESE a;COMMANDS;*ESE?;*ESE b;*ESE?..." around `commands`, or for a marker alone
    // "*ESE a;*ESE?;*ESE b;*ESE?...".
    std::string Around(std::string_view commands) const;
    std::string Alone() const { return Around({}); }
};

// Values the event status enable register may hold now, as far as the driver knows: a check
// value equal to one of them could be read back from a line that never set it.
using RegisterValues = std::bitset<256>;

// A marker of fresh random values: its first value none the register may hold, nor 0 or 1 (a
// lone *ESR? or *OPC? answer, and the register's power-on value), nor the first of `previous`;
// each value differs from the one before it, so a line that lost one pair reads another.
Proof NewMarker(const std::optional<Proof>& previous, const RegisterValues& mayHold);

// A draw from 0 to n-1 from the generator markers use (for where a session's count starts).
int RandomBelow(int n);
// For tests: makes the generator's draws repeat from `seed` on.
void SeedCheckValues(unsigned seed);

struct ProofMatch {
    bool matched = false;
    std::string rest; // the reply without the proof's fields (and the ';' before them)
};

// Whether `reply` ends in the proof's values (each field read as an NR1 number: a sign, leading
// zeros and blanks are allowed), and what is left of it.
ProofMatch MatchProof(std::string_view reply, const Proof& proof);

// A line written with a proof whose answer has not been read yet.
struct SentProof {
    Proof proof;
    std::string line; // the command part, for the trace
    std::chrono::steady_clock::time_point sentAt;
};

} // namespace qv5318
