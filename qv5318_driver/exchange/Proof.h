// The check values that prove a reply answers the line it was read for. Every query line ends in
// one or more "*ESE n;*ESE?" pairs: the instrument sets its event status enable register to n and
// reads it back, so the reply ends in those values, in that order. A line nobody asked for, a
// reply to an earlier line or the rest of a broken one does not end in them.
//
// Two strengths: a marker carries kMarkerValues random values (24 bits, so a stray line matches
// one with a chance of 2^-24) and proves that every line the instrument owed before it has
// arrived; after it, each line carries one value of a count, so no two lines since the last
// marker, nor any of the marker before, carry the same value (docs/driver.md, "Keeping step with
// the instrument", argues the odds).
#pragma once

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

    // ";*ESE a;*ESE?;*ESE b;*ESE?..." to append to a line; without the leading ';' for a line
    // that is a marker alone.
    std::string Text(bool alone = false) const;
};

// A marker of fresh random values; never the same first value as `previous`.
Proof NewMarker(const std::optional<Proof>& previous);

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
