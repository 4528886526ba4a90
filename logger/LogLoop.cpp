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

LoopResult RunLoop(const LoopSettings& settings, Instrument& instrument, LoopClock& clock,
                   RowSink& sink, LoopObserver& observer) {
    LoopResult result;
    const SteadyTime started = clock.Now();
    const ConnectOutcome first = instrument.Connect();
    bool waited = false;
    if (!first.connected && settings.waitForInstrument && !first.stopped &&
        !clock.StopRequested()) {
        observer.Note("the instrument did not open: " + first.message +
                      "; trying again until it answers");
        instrument.Close();
        const Retried retried =
            ConnectWithRetries(instrument, clock, observer, settings.retryMax,
                               settings.duration ? started + *settings.duration : SteadyTime::max(),
                               1, first.message, started);
        if (!retried.connected) {
            instrument.Close();
            return result; // stopped, or the duration ran out: nothing to log, nothing failed
        }
        waited = true;
        observer.Note("connected after " + SpanText(clock.Now() - started) + " (" +
                      Plural(retried.failedAttempts + 1, "attempt") + "); logging starts");
    } else if (!first.connected) {
        instrument.Close();
        if (!first.stopped && !clock.StopRequested()) {
            result.failure = LoopResult::Failure::Connect;
            result.exitStatus = 1;
            result.error = first.message;
        }
        return result;
    }
    const Schedule schedule(clock.Now(), settings.interval);
    const SteadyTime end = settings.duration
                               ? (waited ? started : schedule.Start()) + *settings.duration
                               : SteadyTime::max();
    const std::string intervalText =
        DurationText(std::chrono::duration_cast<Milliseconds>(settings.interval));
    std::int64_t slot = 0;
    std::vector<std::string> carried; // notes for the next row

    while (schedule.SlotStart(slot) < end) {
        observer.Waiting(schedule.SlotStart(slot));
        if (!clock.SleepUntil(schedule.SlotStart(slot))) {
            break;
        }
        const SystemTime wall = clock.WallNow();
        const SteadyTime began = clock.Now();
        const ScanOutcome scan = instrument.Scan();
        const std::int64_t scanned = slot;
        if (scan.kind == ScanKind::Stopped) {
            break; // the scan was cut short: no row rather than part of one
        }
        const SteadyTime ended = clock.Now();
        const Schedule::Next next = schedule.After(slot, ended);
        std::vector<std::string> notes = std::move(carried);
        carried.clear();
        if (next.skipped > 0 && scan.kind != ScanKind::Lost) {
            notes.push_back("overran: took " + SpanText(ended - began) + " of a " + intervalText +
                            " interval, " + Plural(next.skipped, "slot") + " skipped");
        }
        const LogRow row = ScanRow(wall, scan, settings.channels, notes);
        if (std::string problem = sink.Write(row); !problem.empty()) {
            result.failure = LoopResult::Failure::Write;
            result.exitStatus = 1;
            result.error = std::move(problem);
            break;
        }
        ++result.rows;
        result.failed += scan.kind == ScanKind::Done ? 0 : 1;
        observer.RowWritten(row, scan.kind);
        if ((settings.count && result.rows >= *settings.count) || clock.StopRequested()) {
            break;
        }
        slot = next.slot;
        if (scan.kind != ScanKind::Lost) {
            continue;
        }

        // One row marks the gap; the attempts to get the connection back add none.
        ++result.gaps;
        observer.Note("connection lost at " + UtcText(wall) + ": " + scan.message +
                      "; connecting again until the instrument answers");
        instrument.Close();
        const Retried retried = ConnectWithRetries(instrument, clock, observer, settings.retryMax,
                                                   end, 0, scan.message, clock.Now());
        if (!retried.connected) {
            break;
        }
        // The first slot after the set-up: the row there is the first good one.
        const SteadyTime now = clock.Now();
        slot = schedule.FirstSlotFrom(now);
        const std::string after =
            SpanText(now - ended) + " (" + Plural(retried.failedAttempts + 1, "attempt") + ")";
        carried.push_back("reconnected after " + after + ", " + Plural(slot - scanned - 1, "slot") +
                          " missed");
        observer.Note("connected again after " + after + "; logging goes on");
    }
    instrument.Close();
    return result;
}

} // namespace qvlog
