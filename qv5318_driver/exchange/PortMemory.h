// What the driver remembers of each device for the rest of the process, across its sessions: how
// slow the instrument has been seen to answer, and whether the last session left the line out of
// step (a reply may still be on its way, until when, and since when nothing has been heard).
#pragma once

#include "Proof.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv5318 {

// The longest answer time the driver learns for a port, and what it adds to a learned time: a
// reply may take this much longer than the slowest one seen so far before it counts as late.
inline constexpr int kMaxLearnedLatencyMs = 30000;
inline constexpr int kLatencyMarginMs = 500;

struct StepNote {
    std::optional<std::chrono::steady_clock::time_point> owedUntil; // a reply may come until
    std::optional<std::chrono::system_clock::time_point> unansweredSince;
    std::vector<SentProof> unanswered; // proofs written whose answers have not come
};

class PortMemory {
public:
    static PortMemory& Instance();

    // The note the device's last session left, taken (the next session starts without it).
    std::optional<StepNote> TakeNote(const std::string& device);
    void LeaveNote(const std::string& device, StepNote note);

    // How long the instrument on `device` takes to answer a line, in ms (0: nothing learned).
    int LatencyMs(const std::string& device) const;
    // Learns a time the instrument took over an answer: a longer one than the learned time is
    // taken at once; each answer in time halves what the learned time is longer than it, so a
    // spell of silence (answers queued while the instrument was stopped) is soon forgotten while
    // an instrument that is always slow keeps its time. Returns true when the time grew.
    bool LearnLatency(const std::string& device, int ms);

    // The check values the driver's last session on `device` may have left in the instrument's
    // event status enable register (none when nothing is known).
    RegisterValues RegisterValuesOf(const std::string& device) const;
    void LeaveRegisterValues(const std::string& device, const RegisterValues& values);

    // For tests: forgets everything about `device`.
    void Forget(const std::string& device);

private:
    PortMemory() = default;

    struct Port {
        std::optional<StepNote> note;
        int latencyMs = 0;
        RegisterValues registerValues;
    };
    mutable std::mutex m_mutex;
    std::map<std::string, Port, std::less<>> m_ports;
};

} // namespace qv5318
