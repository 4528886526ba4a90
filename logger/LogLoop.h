// The logging loop: connect, then one scan per slot of the schedule, each written as one row,
// until the count or the duration is reached or a stop is asked for. A failed scan is a row and
// the schedule goes on; a lost connection is one row, then connecting again with backoff until
// the instrument answers, and the schedule picks up at its next slot. Everything outside (the
// clock, the instrument, where rows go, who watches) is handed in, so tests run it on their own
// time.
#pragma once

#include "LogRow.h"
#include "LoggedInstrument.h"
#include "Schedule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvlog {

class LoopClock {
public:
    virtual ~LoopClock() = default;
    virtual SteadyTime Now() = 0;
    virtual SystemTime WallNow() = 0;
    // Waits until `when`; false, at once or when it comes, if a stop has been asked for.
    virtual bool SleepUntil(SteadyTime when) = 0;
    virtual bool StopRequested() = 0;
};

class RowSink {
public:
    virtual ~RowSink() = default;
    // Returns why the row could not be written (the run then ends), or "".
    virtual std::string Write(const LogRow& row) = 0;
};

class LoopObserver {
public:
    virtual ~LoopObserver() = default;
    virtual void RowWritten(const LogRow& /*row*/, ScanKind /*kind*/) {}
    // The next scan starts at `when`.
    virtual void Waiting(SteadyTime /*when*/) {}
    // Attempt `attempt` to connect again comes at `when`; `lastFailure` says why the connection
    // went or why the attempt before failed.
    virtual void Reconnecting(int /*attempt*/, const std::string& /*lastFailure*/,
                              SteadyTime /*when*/) {}
    // An event worth a line of its own: the connection lost, or back; waiting for the instrument.
    virtual void Note(const std::string& /*text*/) {}
};

struct LoopSettings {
    std::vector<int> channels;
    Nanoseconds interval{};
    std::optional<std::int64_t> count;       // stop after this many rows
    std::optional<Nanoseconds> duration;     // stop before the first slot at or after this
    Nanoseconds retryMax = kDefaultRetryMax; // the longest wait between attempts to connect
    // An instrument that does not open (or set up) at the start is waited for, with the attempts
    // of a lost connection, rather than ending the run; the wait counts towards the duration.
    bool waitForInstrument = false;
};

struct LoopResult {
    enum class Failure { None, Connect, Write } failure = Failure::None;
    int exitStatus = 0; // 0, or 1 when the instrument never connected or a row could not be written
    std::int64_t rows = 0;
    std::int64_t failed = 0; // rows of scans that failed, gaps included
    std::int64_t gaps = 0;   // connections lost
    std::string error;       // why exitStatus is 1
};

LoopResult RunLoop(const LoopSettings& settings, Instrument& instrument, LoopClock& clock,
                   RowSink& sink, LoopObserver& observer);

// The row of one scan: readings (NaN ones and missing ones flagged), status and notes.
LogRow ScanRow(SystemTime time, const ScanOutcome& scan, const std::vector<int>& channels,
               const std::vector<std::string>& notes);

} // namespace qvlog
