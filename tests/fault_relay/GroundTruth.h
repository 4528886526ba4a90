// What really crossed the relay: every line the driver wrote, every line the instrument
// received (after the relay's faults), the instrument's genuine reply to each, and what the
// driver was given in its place. The soak's checks judge each driver call against this record.
#pragma once

#include "RelayFaults.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fault_relay {

using Clock = std::chrono::steady_clock;

// The driver call a line belongs to: the soak numbers its calls from 1 and tells the relay
// before each; 0 is before the first. The relay's own lines carry kRelayCall.
using CallId = std::uint32_t;
inline constexpr CallId kRelayCall = 0xFFFFFFFF;

struct DriverLine {
    std::string text; // without its LF
    CallId call = 0;  // the call running when the relay read the line
    Clock::time_point readAt;
    std::optional<std::size_t> simLine; // what reached the instrument, once it has
    bool lost = false;                  // the relay dropped it (a silence)
};

struct SimLine {
    std::string text; // as the instrument received it, without its LF
    CallId call = 0;
    bool damaged = false; // the relay dropped a byte of it
    bool answered = false;
    bool startsScan = false;
    bool fetches = false;            // it holds FETC?, which reads the stored readings
    std::vector<std::string> errors; // what the instrument queued for it
    int epoch = 0;                   // the scans started so far, this line's included (0: none yet)
    std::optional<std::size_t> reply;
};

enum class Delivery {
    Pending,      // not (wholly) at the driver yet
    Whole,        // every byte, unchanged, in order (perhaps late, or in two parts)
    DigitChanged, // whole, but one digit another
    Damaged,      // a byte missing, or the hang-up took it midway
    Lost,         // none of it reached the driver
    Withheld,     // the relay's own query: never forwarded
};

struct Reply {
    std::string text; // the instrument's genuine reply, without its LF
    std::size_t simLine = 0;
    Delivery delivery = Delivery::Pending;
    std::string delivered; // the text the driver got, when it differs (a digit changed)
    // Taken just before the write that carried its LF to the driver: the driver cannot have
    // read the reply whole before this moment.
    std::optional<Clock::time_point> completedAt;
};

struct Epoch {
    CallId startedBy = 0; // the call whose line started the scan
    std::size_t simLine = 0;
};

struct AppliedFault {
    FaultKind kind;
    Clock::time_point at;
    std::string detail;
};

struct GroundTruth {
    std::vector<DriverLine> driverLines;
    std::vector<SimLine> simLines;
    std::vector<Reply> replies;
    std::vector<Epoch> epochs; // epoch n is epochs[n - 1]
    std::vector<AppliedFault> faults;
    // Lines from the instrument the relay could not pair with a line it sent: a fault of the
    // harness itself (the shadow and the instrument disagree), reported as such.
    std::vector<std::string> unexplained;
};

} // namespace fault_relay
