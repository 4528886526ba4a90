// A misbehaving instrument on a pseudo-terminal of its own: the simulated instrument's core
// answers every line, and one scripted fault hits the reply to a chosen line. Lines are acted on
// in order and replies leave in order, as a real instrument's do; a delayed reply holds back the
// ones after it.
#pragma once

#include "InstrumentModel.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace line_faults {

enum class Fault {
    None,
    Drop,         // the reply never comes
    Split,        // a stray LF in the middle of the reply
    Double,       // the reply comes twice, in one write
    Delay,        // the reply (and every one after it) comes `delay` after it is ready
    Late,         // the reply is held until the next reply, then both go in one write
    InjectBefore, // an unsolicited line, then the reply, in one write
    InjectAfter,  // the reply, then an unsolicited line, in one write
    OverLong,     // a 2.5 MiB line without LF in place of the reply; its end comes with the next
    Dead,         // from this line on nothing is answered (the lines are still carried out)
    ReplayBefore, // a copy of an earlier reply (to a line starting with replayOf), then the reply
    DropCommandByte, // the line arrives without its second byte ("INIT" as "IIT")
};

const char* FaultName(Fault fault);

struct FaultPlan {
    Fault fault = Fault::None;
    std::string target; // the fault hits the occurrence-th line that starts with this
    int occurrence = 1;
    std::string replayOf; // ReplayBefore: the latest reply to a line starting with this
    std::string injected = "0,\"No error\""; // the unsolicited line, without its LF
    // Past the driver's reply timeout at 9600 baud (2 s and the wire time, about 2.3 s), and
    // within the whole reply timeout the resynchronisation after it waits for its marker: the
    // late reply comes while the next call is getting back in step.
    std::chrono::milliseconds delay{2500};
};

class FaultyInstrument {
public:
    // Opens the pty in raw mode, keeps its device side open (the line never hangs up between
    // clients) and serves it from a thread of its own until destroyed. Throws when no pty.
    explicit FaultyInstrument(FaultPlan plan = {});
    ~FaultyInstrument();
    FaultyInstrument(const FaultyInstrument&) = delete;
    FaultyInstrument& operator=(const FaultyInstrument&) = delete;

    const std::string& DevicePath() const { return m_devicePath; }

    // The scripted fault has been applied (waits up to `limit` for it).
    bool FaultApplied() const;
    bool WaitForFault(std::chrono::milliseconds limit);
    // After Fault::Dead: answers again from the next line on.
    void ComeBack();
    // Sends `line` and its LF now, unasked, and waits until the client side can read it.
    bool SendUnsolicited(const std::string& line, std::chrono::milliseconds limit);

    // The number of the latest scan (see TaggedReading).
    int ScanNumber() const;

    // What went each way, for failure messages: "> line", "< reply", "# what the peer did".
    std::string Transcript() const;

private:
    struct Chunk {
        std::string bytes;
        ModelTime notBefore{};
        bool afterDrain = false; // only once the client has read everything before it
        std::size_t sent = 0;
        bool started = false;
        ModelTime waitingSince{};
    };

    ModelTime Now() const;
    void Run();
    void Receive();
    void ActOn(const std::string& line);
    void ApplyFault(const ModelReply& reply);
    void Queue(std::string bytes, ModelTime notBefore, bool afterDrain = false);
    void QueueWithHeld(const std::string& reply, ModelTime readyAt);
    // Writes what is due; returns when it should be called again (nullopt: when input comes
    // or the line can take more).
    std::optional<ModelTime> Send();
    bool ClientHasUnread() const;
    void Log(const std::string& entry);

    FaultPlan m_plan;
    int m_master = -1;
    int m_deviceSide = -1;
    int m_stop = -1;
    std::string m_devicePath;
    std::chrono::steady_clock::time_point m_switchedOn;

    mutable std::mutex m_mutex; // everything below
    std::condition_variable m_changed;
    InstrumentModel m_model;
    std::string m_pendingInput;
    std::vector<std::string> m_transcript;
    std::deque<Chunk> m_output;
    std::string m_held;      // bytes that go out just before the next reply
    ModelTime m_busyUntil{}; // lines are acted on once the previous reply is ready
    bool m_applied = false;
    bool m_dead = false;
    int m_targetSeen = 0;
    std::vector<std::pair<std::string, std::string>> m_replies; // line, reply; for ReplayBefore
    std::thread m_thread;
};

} // namespace line_faults
