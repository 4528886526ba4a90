// The byte link to the instrument: write a line, read one line before a deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace qv5318 {

using Clock = std::chrono::steady_clock;

// One point in time for a whole exchange, not per byte; or never. `now` is the clock's reading,
// given only by the tests, which set the time instead of waiting for it.
class Deadline {
public:
    static Deadline After(std::chrono::milliseconds wait, Clock::time_point now = Clock::now()) {
        return Deadline(now + wait);
    }
    static Deadline Never() { return Deadline(); }
    static Deadline At(Clock::time_point at) { return Deadline(at); }
    // The earlier of the two.
    static Deadline Earlier(Deadline a, Deadline b) {
        return a.m_never ? b : (b.m_never || a.m_at < b.m_at ? a : b);
    }

    bool IsNever() const { return m_never; }
    // When it passes; only for a deadline that is not Never.
    Clock::time_point When() const { return m_at; }
    // Milliseconds left, rounded up; 0 once passed; -1 for never (poll's "no timeout").
    int RemainingMs(Clock::time_point now = Clock::now()) const;

private:
    Deadline() = default;
    explicit Deadline(Clock::time_point at) : m_never(false), m_at(at) {}

    bool m_never = true;
    Clock::time_point m_at{};
};

enum class IoError {
    None,
    Timeout,     // the deadline passed before a whole line arrived
    HangUp,      // the other side went away
    TooLong,     // a line grew past the reply limit
    Interrupted, // the session is being closed
    System,      // any other failure of the device; see sysErrno
};

struct IoResult {
    IoError error = IoError::None;
    int sysErrno = 0;
    std::string partial; // bytes of an unfinished line when a read failed

    bool Ok() const { return error == IoError::None; }
};

class Transport {
public:
    virtual ~Transport() = default;

    // Writes all of `bytes` (a line with its LF) before the deadline.
    virtual IoResult Write(std::string_view bytes, Deadline deadline) = 0;
    // Reads the next line, without LF or CR LF.
    virtual IoResult ReadLine(std::string& line, Deadline deadline) = 0;
    // The longest line ReadLine takes from now on (at most kMaxReplyBytes): a longer one gives
    // TooLong as soon as it has grown past it. A transport without a line buffer ignores it.
    virtual void LimitLine(std::size_t /*maxBytes*/) {}
    // Drops every byte received and not yet taken as a line, and what the device holds unread.
    virtual void DiscardInput() = 0;
    // Makes a running and every later Write or ReadLine return Interrupted. Safe from any thread.
    virtual void Interrupt() = 0;
    // Where the bytes go, for messages: "/dev/ttyS0".
    virtual std::string Name() const = 0;
    // The line's rate in baud, 0 when bytes take no wire time.
    virtual int Baud() const = 0;
};

// Milliseconds `bytes` take on a serial line at `baud` with 10 bits per character.
int WireTimeMs(std::size_t bytes, int baud);

} // namespace qv5318
