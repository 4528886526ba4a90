#include "LogLoop.h"

#include "Duration.h"

#include <algorithm>
#include <cmath>

namespace qvlog {
namespace {

std::string Plural(std::int64_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string Joined(const std::vector<std::string>& notes) {
    std::string text;
    for (const std::string& note : notes) {
        text += "; " + note;
    }
    return text;
}

struct Retried {
    bool connected = false;
    int failedAttempts = 0; // before the one that worked
};

// Attempts to connect after the delays of the backoff, the first after `failedAttempts` have
// failed already, until one works, the next would come at or after `end`, or a stop comes. Each
// delay counts from the start of the attempt before (`lastStart` for the first): an attempt that
// waited out the driver's timeout on a silent instrument is followed by the next at once, so
// the attempts keep their rate and an instrument that answers again is found within a delay.
Retried ConnectWithRetries(Instrument& instrument, LoopClock& clock, LoopObserver& observer,
                           Nanoseconds longest, SteadyTime end, int failedAttempts,
                           std::string lastFailure, SteadyTime lastStart) {
    Retried retried{false, failedAttempts};
    while (true) {
        const SteadyTime attemptAt =
            std::max(clock.Now(), lastStart + ReconnectDelay(retried.failedAttempts, longest));
        if (attemptAt >= end) {
            return retried;
        }
        observer.Reconnecting(retried.failedAttempts + 1, lastFailure, attemptAt);
        if (!clock.SleepUntil(attemptAt)) {
            return retried;
        }
        lastStart = clock.Now();
        const ConnectOutcome attempt = instrument.Connect();
        if (attempt.connected) {
            retried.connected = true;
            return retried;
        }
        if (attempt.stopped || clock.StopRequested()) {
            return retried;
        }
        ++retried.failedAttempts;
        lastFailure = attempt.message;
    }
}

} // namespace

LogRow ScanRow(SystemTime time, const ScanOutcome& scan, const std::vector<int>& channels,
               const std::vector<std::string>& notes) {
    LogRow row;
    row.time = time;
    row.readings.assign(channels.size(), std::nullopt);
    switch (scan.kind) {
    case ScanKind::Done:
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const char* flag = nullptr;
            if (i >= scan.readings.size()) {
                flag = kMissingFlag;
            } else if (!std::isfinite(scan.readings[i])) {
                flag = kOverRangeFlag;
            } else {
                row.readings[i] = scan.readings[i];
            }
            if (flag != nullptr) {
                row.flags +=
                    (row.flags.empty() ? "" : " ") + std::to_string(channels[i]) + ":" + flag;
            }
        }
        row.status = kStatusOk + Joined(notes);
        break;
    case ScanKind::Failed:
        row.status = kStatusFailed + scan.message + Joined(notes);
        break;
    case ScanKind::Lost:
    case ScanKind::Stopped:
        row.status = kStatusLost + scan.message + Joined(notes) + "; reconnecting";
        break;
    }
    return row;
}

namespace {

// The first connection: true when logging may start (`waited` set when it took retries), false
// when the run ends here, `result` then saying whether that failed.
bool ConnectFirst(const LoopSettings& settings, Instrument& instrument, LoopClock& clock,
                  LoopObserver& observer, SteadyTime started, bool& waited, LoopResult& result) {
    const ConnectOutcome first = instrument.Connect();
    waited = false;
    if (first.connected) {
        return true;
    }
    const bool stopped = first.stopped || clock.StopRequested();
    if (!settings.waitForInstrument || stopped) {
        instrument.Close();
        if (!stopped) {
            result.failure = LoopResult::Failure::Connect;
            result.exitStatus = 1;
            result.error = first.message;
        }
        return false;
    }
    observer.Note("the instrument did not open: " + first.message +
                  "; trying again until it answers");
    instrument.Close();
    const Retried retried =
        ConnectWithRetries(instrument, clock, observer, settings.retryMax,
                           settings.duration ? started + *settings.duration : SteadyTime::max(), 1,
                           first.message, started);
    if (!retried.connected) {
        instrument.Close();
        return false; // stopped, or the duration ran out: nothing to log, nothing failed
    }
    waited = true;
    observer.Note("connected after " + SpanText(clock.Now() - started) + " (" +
                  Plural(retried.failedAttempts + 1, "attempt") + "); logging starts");
    return true;
}

// The scans on the schedule from its first slot until the count, the end, a stop, a failed
// write or a connection that does not come back.
class ScanLoop {
public:
    ScanLoop(const LoopSettings& settings, Instrument& instrument, LoopClock& clock, RowSink& sink,
             LoopObserver& observer, const Schedule& schedule, SteadyTime end)
        : m_settings(settings), m_instrument(instrument), m_clock(clock), m_sink(sink),
          m_observer(observer), m_schedule(schedule), m_end(end),
          m_intervalText(
              DurationText(std::chrono::duration_cast<Milliseconds>(settings.interval))) {}

    void Run(LoopResult& result) {
        while (m_schedule.SlotStart(m_slot) < m_end) {
            if (!ScanSlot(result)) {
                return;
            }
        }
    }

private:
    // One slot's scan and row; false when the loop ends.
    bool ScanSlot(LoopResult& result) {
        m_observer.Waiting(m_schedule.SlotStart(m_slot));
        if (!m_clock.SleepUntil(m_schedule.SlotStart(m_slot))) {
            return false;
        }
        const SystemTime wall = m_clock.WallNow();
        const SteadyTime began = m_clock.Now();
        const ScanOutcome scan = m_instrument.Scan();
        const std::int64_t scanned = m_slot;
        if (scan.kind == ScanKind::Stopped) {
            return false; // the scan was cut short: no row rather than part of one
        }
        const SteadyTime ended = m_clock.Now();
        const Schedule::Next next = m_schedule.After(m_slot, ended);
        std::vector<std::string> notes = std::move(m_carried);
        m_carried.clear();
        if (next.skipped > 0 && scan.kind != ScanKind::Lost) {
            notes.push_back("overran: took " + SpanText(ended - began) + " of a " + m_intervalText +
                            " interval, " + Plural(next.skipped, "slot") + " skipped");
        }
        const LogRow row = ScanRow(wall, scan, m_settings.channels, notes);
        if (std::string problem = m_sink.Write(row); !problem.empty()) {
            result.failure = LoopResult::Failure::Write;
            result.exitStatus = 1;
            result.error = std::move(problem);
            return false;
        }
        ++result.rows;
        result.failed += scan.kind == ScanKind::Done ? 0 : 1;
        m_observer.RowWritten(row, scan.kind);
        if ((m_settings.count && result.rows >= *m_settings.count) || m_clock.StopRequested()) {
            return false;
        }
        m_slot = next.slot;
        if (scan.kind != ScanKind::Lost) {
            return true;
        }
        ++result.gaps;
        return Reconnect(scan, wall, ended, scanned);
    }

    // One row marks the gap; the attempts to get the connection back add none. False when it
    // does not come back.
    bool Reconnect(const ScanOutcome& scan, SystemTime wall, SteadyTime ended,
                   std::int64_t scanned) {
        m_observer.Note("connection lost at " + UtcText(wall) + ": " + scan.message +
                        "; connecting again until the instrument answers");
        m_instrument.Close();
        const Retried retried =
            ConnectWithRetries(m_instrument, m_clock, m_observer, m_settings.retryMax, m_end, 0,
                               scan.message, m_clock.Now());
        if (!retried.connected) {
            return false;
        }
        // The first slot after the set-up: the row there is the first good one.
        const SteadyTime now = m_clock.Now();
        m_slot = m_schedule.FirstSlotFrom(now);
        const std::string after =
            SpanText(now - ended) + " (" + Plural(retried.failedAttempts + 1, "attempt") + ")";
        m_carried.push_back("reconnected after " + after + ", " +
                            Plural(m_slot - scanned - 1, "slot") + " missed");
        m_observer.Note("connected again after " + after + "; logging goes on");
        return true;
    }

    const LoopSettings& m_settings;
    Instrument& m_instrument;
    LoopClock& m_clock;
    RowSink& m_sink;
    LoopObserver& m_observer;
    const Schedule& m_schedule;
    const SteadyTime m_end;
    const std::string m_intervalText;
    std::int64_t m_slot = 0;
    std::vector<std::string> m_carried; // notes for the next row
};

} // namespace

LoopResult RunLoop(const LoopSettings& settings, Instrument& instrument, LoopClock& clock,
                   RowSink& sink, LoopObserver& observer) {
    LoopResult result;
    const SteadyTime started = clock.Now();
    bool waited = false;
    if (!ConnectFirst(settings, instrument, clock, observer, started, waited, result)) {
        return result;
    }
    const Schedule schedule(clock.Now(), settings.interval);
    const SteadyTime end = settings.duration
                               ? (waited ? started : schedule.Start()) + *settings.duration
                               : SteadyTime::max();
    ScanLoop(settings, instrument, clock, sink, observer, schedule, end).Run(result);
    instrument.Close();
    return result;
}

} // namespace qvlog
