// What went over the line, read from outside: the simulated instrument's --log transcript,
// one entry per received line ("> "), reply ("< ") or event ("# ").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pyrova_bench {

struct WireEntry {
    bool received = false; // "> ": a line the instrument received; otherwise a reply it sent
    std::size_t bytes = 0; // on the wire, LF included
    std::string text;      // as the transcript shows it, escapes kept, without the LF
};

// The line and reply entries of a transcript; events are left out. Bytes the transcript shows
// as \xNN or \\ count as the one byte they stand for.
std::vector<WireEntry> ParseTranscript(std::string_view text);

struct WireTraffic {
    std::size_t bytesOut = 0; // to the instrument
    std::size_t bytesIn = 0;  // from it
    std::size_t lines = 0;
    std::size_t roundTrips = 0; // replies: each answers one line

    std::size_t Bytes() const { return bytesOut + bytesIn; }
};

// The traffic of received lines firstLine to lastLine - 1 (counted from 0) and their replies.
WireTraffic TrafficOfLines(const std::vector<WireEntry>& entries, std::size_t firstLine,
                           std::size_t lastLine);

std::size_t ReceivedLineCount(const std::vector<WireEntry>& entries);

// The entries of received lines firstLine to lastLine - 1 and of their replies, in order.
std::vector<WireEntry> EntriesOfLines(const std::vector<WireEntry>& entries, std::size_t firstLine,
                                      std::size_t lastLine);

// The shortest time the line allows for `entries` at `baud` (10 bits a byte, one byte after the
// other), when the instrument scans for `scanSeconds` from the end of an `INIT` line and answers
// `FETC?` or `*OPC?` only once the scan is done: the scan overlaps whatever is on the wire
// meanwhile.
double WireLimitSeconds(const std::vector<WireEntry>& entries, double baud, double scanSeconds);

std::string ReadWholeFile(const std::string& path);

} // namespace pyrova_bench
