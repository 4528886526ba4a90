// Getting back in step: markers, the lines already waiting, and whether a refused line's
// instrument still answers at once.
#include "DetailText.h"
#include "IoTrace.h"
#include "NumberText.h"
#include "ScpiClient.h"
#include "ScpiClientShared.h"

#include <algorithm>

namespace qv5318 {
namespace {

// Lines already waiting that a marker looks at before it drops the rest unread: enough to find a
// late answer among them, few enough that an instrument talking without end cannot hold a call.
constexpr int kWaitingLinesLookedAt = 64;

} // namespace

void ScpiClient::LoseStep() {
    TraceEvent(*m_transport, "out of step: the reply did not fit its command");
    m_step = Step::OutOfStep;
}

bool ScpiClient::AnswersAtOnce(std::string_view forLine) {
    if (m_step == Step::InStep || m_step == Step::Silent) {
        return m_step == Step::InStep;
    }
    // An owed reply would come before the marker's answer: then it was not refused, and the
    // next call with the same line still takes it.
    const Step before = m_step;
    m_step = Step::OutOfStep;
    DrainWaiting();
    const Proof marker = NewMarker(m_lastMarker, m_mayHold);
    if (!WriteMarker(marker, forLine).Ok()) {
        return false;
    }
    const int waitMs = kResyncWaitMs + WireTimeMs(marker.Alone().size() + 14, m_transport->Baud());
    const MarkerWait wait = AwaitMarker(
        marker, forLine, Deadline::After(std::chrono::milliseconds(waitMs)), nullptr, false);
    if (!wait.answered && wait.status == VI_ERROR_TMO && m_step != Step::Silent) {
        m_step = before;
    }
    return wait.answered;
}

std::size_t ScpiClient::DrainWaiting() {
    std::size_t lines = 0;
    for (int i = 0; i < kWaitingLinesLookedAt; ++i) {
        std::string stale;
        const IoResult io =
            m_transport->ReadLine(stale, Deadline::After(std::chrono::milliseconds(0)));
        if (!io.Ok() && io.error != IoError::TooLong) {
            break;
        }
        if (io.Ok()) {
            TakeAnswer(stale, true);
        }
        ++lines;
    }
    m_transport->DiscardInput();
    return lines;
}

Outcome ScpiClient::WriteMarker(const Proof& marker, std::string_view forLine) {
    const std::string line = marker.Alone();
    TraceEvent(*m_transport, std::string(m_step == Step::Silent ? "quick " : "") +
                                 "resynchronisation: marker " + ValuesText(marker) + " before " +
                                 Quoted(forLine, 40));
    const int writeMs = TimeoutFor(line.size());
    const IoResult io =
        m_transport->Write(line + '\n', Deadline::After(std::chrono::milliseconds(writeMs)));
    if (!io.Ok()) {
        AfterFailure(io, writeMs);
        if (io.error == IoError::Timeout) {
            m_step = Step::Silent;
            return Unanswered(forLine, 0, {});
        }
        return Failure(io, line, true, writeMs, MarkerClause(forLine, m_step == Step::ReplyOwed));
    }
    Written(marker, line, true);
    return Outcome{};
}

Outcome ScpiClient::Resync(std::string_view forLine) {
    const bool silent = m_step == Step::Silent;
    if (m_step == Step::ReplyOwed) {
        m_busyWith = m_owed.line; // the marker waits behind that reply
    }
    // Lines waiting tell that the instrument is there (a slow instrument's answer to an earlier
    // line or marker): the new marker gets the whole wait.
    const bool heard = DrainWaiting() > 0;
    const bool quick = silent && !heard;
    const Proof marker = NewMarker(m_lastMarker, m_mayHold);
    Outcome written = WriteMarker(marker, forLine);
    if (!written.Ok()) {
        return written;
    }
    const std::size_t lineBytes = marker.Alone().size() + 1;
    const int wireMs = WireTimeMs(lineBytes + 13, m_transport->Baud());
    int waitMs = quick ? kQuickResyncWaitMs : std::max(kResyncWaitMs, ReplyTimeoutMs());
    if (m_owedUntil) {
        // A reply still owed comes before the marker's answer: wait for what may still come.
        waitMs = std::max(waitMs, MsBetween(Clock::now(), *m_owedUntil) + kResyncWaitMs);
    }
    waitMs += wireMs;
    MarkerWait wait = AwaitMarker(
        marker, forLine, Deadline::After(std::chrono::milliseconds(waitMs)), nullptr, true);
    if (wait.answered) {
        return Outcome{};
    }
    if (wait.status == VI_ERROR_TMO) {
        if (!m_unansweredSince) {
            // Nothing in step since the marker went out, a whole wait ago at least.
            m_unansweredSince =
                std::chrono::system_clock::now() - std::chrono::milliseconds(waitMs);
        }
        m_step = Step::Silent;
        if (m_owedEndKnown && m_owedUntil && Clock::now() >= *m_owedUntil) {
            // The scan the owed reply waited for should long have ended: the instrument is not
            // busy with it, it has stopped answering.
            m_busyWith.clear();
        }
        TraceEvent(*m_transport,
                   "no answer to marker " + ValuesText(marker) +
                       (wait.dropped == 0
                            ? std::string(": the line is silent")
                            : ": " + FormatInt(static_cast<std::int64_t>(wait.dropped)) +
                                  " other line(s) came instead"));
        return Unanswered(forLine, wait.dropped, wait.partial);
    }
    return std::move(static_cast<Outcome&>(wait));
}

ScpiClient::MarkerWait ScpiClient::AwaitMarker(const Proof& marker, std::string_view forLine,
                                               Deadline until, const Proof* owed, bool extend) {
    MarkerWait wait;
    const std::string line = marker.Alone();
    bool extended = !extend;
    while (true) {
        std::string got;
        IoResult io = m_transport->ReadLine(got, until);
        if (io.Ok() && MatchProof(got, marker).matched) {
            TraceEvent(*m_transport, "in step again: marker " + ValuesText(marker) + " after " +
                                         FormatInt(static_cast<std::int64_t>(wait.dropped)) +
                                         " dropped line(s)");
            InStepAgain(marker);
            wait.answered = true;
            return wait;
        }
        if (io.Ok() || io.error == IoError::TooLong) {
            if (io.Ok() && owed != nullptr && !wait.owedReply) {
                if (ProofMatch match = MatchProof(got, *owed); match.matched) {
                    wait.owedReply = std::move(match.rest);
                    TakeAnswer(got, true);
                    continue;
                }
            }
            if (io.Ok()) {
                TakeAnswer(got, true);
            }
            ++wait.dropped;
            if (!extended) {
                // The instrument is answering after all: give the marker a whole reply timeout
                // from now, once; lines that keep coming do not stretch it further.
                const Deadline whole = Deadline::After(std::chrono::milliseconds(
                    ReplyTimeoutMs() + WireTimeMs(line.size() + 14, m_transport->Baud())));
                if (!until.IsNever() && whole.When() > until.When()) {
                    until = whole;
                }
                extended = true;
                continue;
            }
            // Lines already received are handed out without a look at the clock: an instrument
            // that keeps sending lines other than the marker's answer must not outlast the wait.
            if (until.IsNever() || until.RemainingMs() > 0) {
                continue;
            }
            io = IoResult{IoError::Timeout, 0, {}};
        }
        if (io.error == IoError::Timeout) {
            wait.status = VI_ERROR_TMO;
            wait.partial = std::move(io.partial);
            if (owed != nullptr) {
                // The caller's own time ran out; the owed reply and the marker's answer may
                // both still come.
                static_cast<Outcome&>(wait) = Failure(io, m_owed.line, false, -1);
                wait.partial.clear();
            }
            return wait;
        }
        AfterFailure(io, -1);
        static_cast<Outcome&>(wait) =
            Failure(io, line, false, -1,
                    MarkerClause(owed != nullptr ? m_owed.line : forLine, owed != nullptr));
        return wait;
    }
}

} // namespace qv5318
