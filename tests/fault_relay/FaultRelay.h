// A seeded fault relay between the driver and the simulated instrument, each on a
// pseudo-terminal of its own: the driver opens the relay's terminal (through a link that follows
// a hang-up), the relay opens the instrument's. Lines pass through whole, one way and the other;
// one planted fault at a time hits a line on its way, and the relay keeps the ground truth
// (GroundTruth.h) of what really crossed.
//
// Before every line that may start a scan the relay asks the instrument `*OPC?` itself and holds
// the line back until the answer comes (the answer never reaches the driver): a scan the driver
// left running, say after a failed fetch, has then ended, so every INIT the instrument takes
// really starts a new scan (none is refused with -213 "Init ignored") and the record knows, line
// by line, which scan the stored readings belong to. `*OPC?` changes nothing else.
#pragma once

#include "GroundTruth.h"
#include "RelayFaults.h"
#include "ShadowInstrument.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace fault_relay {

struct RelayConfig {
    std::string instrumentPty; // the simulated instrument's terminal
    // The driver's base reply timeout: a delay stays well within it, a split pause and a silence
    // last past it.
    std::chrono::milliseconds replyTimeout{2000};
    std::uint64_t seed = 1; // the relay's own choices: which line, which byte, how long
};

class FaultRelay {
public:
    // Throws std::runtime_error when a terminal cannot be opened.
    explicit FaultRelay(RelayConfig config);
    ~FaultRelay();
    FaultRelay(const FaultRelay&) = delete;
    FaultRelay& operator=(const FaultRelay&) = delete;

    // The path the driver opens: a link to the relay's terminal of the moment.
    const std::string& DevicePath() const { return m_linkPath; }

    // Lines the relay reads from the driver from now on belong to `call`; what the driver wrote
    // before (the last call's lines) is read first, so no line is taken for the wrong call.
    void BeginCall(CallId call);

    // Plants one fault: each line it can hit from now on is hit with chance `chance`, until one
    // is. A fault still armed is replaced.
    void Arm(FaultKind kind, double chance);
    void Disarm();
    bool Armed() const;

    // Waits until no fault is under way (no silence, nothing held back) and every line the
    // instrument received has been answered and passed on. False when `limit` passed first.
    bool WaitUntilSettled(std::chrono::milliseconds limit);

    // Waits until `done` holds for the record (it is asked again after each event of the relay).
    template <typename Done> bool WaitFor(Done done, std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return done(m_truth); });
    }

    // Runs `inspect` on the record under the relay's lock.
    template <typename Inspect> auto WithTruth(Inspect inspect) const {
        std::lock_guard lock(m_mutex);
        return inspect(m_truth);
    }

    // The relay's log, one event a line, from entry `from` on.
    std::size_t LogSize() const;
    std::string LogFrom(std::size_t from) const;

private:
    struct ToInstrument {
        std::string bytes; // with its LF
        bool ownQuery = false;
        std::optional<std::size_t> driverLine;
        bool damaged = false;
        std::size_t sent = 0;
    };
    struct ToDriver {
        std::string bytes;
        Clock::time_point notBefore;
        std::optional<std::size_t> reply; // the genuine reply whose bytes this carries
        std::size_t completes = 0;        // the offset of the LF that completes that reply
        Delivery onCompletion = Delivery::Whole;
        bool tail = false; // the second part of a split reply
        std::size_t sent = 0;
    };

    void OpenDriverSide();
    void CloseDriverSide();
    void Run();
    // Reads what the driver wrote; false when nothing more is there.
    bool ReadDriver();
    void Wake();
    void ReadInstrument();
    void OnDriverLine(std::string text);
    void OnInstrumentLine(std::string text);
    void WriteInstrument();
    void WriteDriver();
    void HangUp();
    bool Hits(FaultKind kind, bool qualifies);
    void Applied(FaultKind kind, const std::string& detail);
    void QueueReply(std::size_t reply, std::string bytes, Clock::time_point notBefore,
                    std::size_t completes, Delivery onCompletion, bool tail = false);
    void QueueStray(std::string bytes, Clock::time_point notBefore);
    std::string MakeStray(std::string& kindName);
    bool Silent(Clock::time_point now) const { return now < m_silentUntil; }
    bool Settled() const;
    std::optional<Clock::time_point> NextWake() const;
    void Log(const std::string& entry);

    RelayConfig m_config;
    Clock::time_point m_start;
    std::string m_folder;
    std::string m_linkPath;
    int m_master = -1;     // the driver side; the relay writes replies here
    int m_deviceSide = -1; // kept open, so the driver closing its port never hangs the line up
    int m_instrument = -1;
    int m_wake = -1;

    mutable std::mutex m_mutex; // everything below
    std::condition_variable m_changed;
    bool m_stop = false;
    CallId m_call = 0;
    Random m_random;
    std::optional<FaultKind> m_armed;
    double m_chance = 1.0;
    std::string m_fromDriver;
    std::string m_fromInstrument;
    std::deque<ToInstrument> m_toInstrument;
    std::deque<ToDriver> m_toDriver;
    std::deque<std::size_t> m_unanswered; // lines sent whose replies are still to come
    bool m_awaitingOwnAnswer = false;
    Clock::time_point m_silentUntil{};
    std::optional<std::size_t> m_lastFetchReply;
    ShadowInstrument m_shadow;
    GroundTruth m_truth;
    std::vector<std::string> m_log;
    std::thread m_thread;
};

} // namespace fault_relay
