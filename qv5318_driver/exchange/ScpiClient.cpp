#include "ScpiClient.h"

#include "DetailText.h"
#include "IoTrace.h"
#include "LineBuffer.h"
#include "Messages.h"
#include "NumberText.h"
#include "PortMemory.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace qv5318 {
namespace {

// Lines already waiting that a marker looks at before it drops the rest unread: enough to find a
// late answer among them, few enough that an instrument talking without end cannot hold a call.
constexpr int kWaitingLinesLookedAt = 64;

std::string ClockTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::string ValuesText(const Proof& proof) {
    std::string text;
    for (const int value : proof.values) {
        text += (text.empty() ? "" : ",") + FormatInt(value);
    }
    return text;
}

int MsBetween(Clock::time_point from, Clock::time_point to) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

} // namespace

ScpiClient::ScpiClient(std::unique_ptr<Transport> transport, int baseTimeoutMs)
    : m_transport(std::move(transport)), m_baseTimeoutMs(baseTimeoutMs) {
    if (std::optional<StepNote> note = PortMemory::Instance().TakeNote(m_transport->Name())) {
        // The last session left the line out of step: what it still owed may come before this
        // session's first reply, so that reply's wait runs until then at least (its marker
        // drops whatever comes before it). Nothing else of the note counts: the line, perhaps
        // another instrument or the same one switched on since, is judged as it is now, and
        // the first line is the one a fresh open sends.
        m_owedUntil = note->owedUntil;
        m_unanswered = std::move(note->unanswered);
    }
    // An earlier session's check values may still be in the register.
    m_mayHold = PortMemory::Instance().RegisterValuesOf(m_transport->Name());
}

ScpiClient::~ScpiClient() {
    PortMemory::Instance().LeaveRegisterValues(m_transport->Name(), m_mayHold);
    if (m_step != Step::InStep) {
        try {
            PortMemory::Instance().LeaveNote(
                m_transport->Name(), StepNote{m_owedUntil, m_unansweredSince, m_unanswered});
        } catch (...) {
            // Out of memory: the next client merely starts without the resynchronisation.
        }
    }
}

int ScpiClient::ReplyTimeoutMs() const {
    const int learned = PortMemory::Instance().LatencyMs(m_transport->Name());
    return std::max(m_baseTimeoutMs, learned > 0 ? learned + kLatencyMarginMs : 0);
}

int ScpiClient::TimeoutFor(std::size_t lineBytes) const {
    return ReplyTimeoutMs() + WireTimeMs(lineBytes + 1 + kTypicalReplyBytes, m_transport->Baud());
}

void ScpiClient::SetLineLimit(std::size_t maxBytes) {
    m_lineLimit = std::min(maxBytes, kMaxReplyBytes);
    m_transport->LimitLine(m_lineLimit);
}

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

Proof ScpiClient::NextProof() {
    const int first = m_lowHalf ? kFirstCheckValue : kLastLowCheckValue + 1;
    const int size = (m_lowHalf ? kLastLowCheckValue : kLastCheckValue) - first + 1;
    while (!m_needsMarker && m_countUsed < size) {
        const int value = first + (m_countStart + m_countUsed++) % size;
        if (!m_mayHold.test(static_cast<std::size_t>(value))) {
            return Proof{{value}, false};
        }
    }
    // Every value of the count has been used since the last marker: a new marker, so that no
    // two lines since one carry the same value.
    return NewMarker(m_lastMarker, m_mayHold);
}

void ScpiClient::Proven(const Proof& proof) {
    m_mayHold.reset();
    m_mayHold.set(static_cast<std::size_t>(proof.values.back()));
}

void ScpiClient::Written(const Proof& proof, std::string_view line, bool learn) {
    // Until its reply proves it, the line may have set any of its values, or none.
    for (const int value : proof.values) {
        m_mayHold.set(static_cast<std::size_t>(value));
    }
    SentProof sent{proof, std::string(line.substr(0, 64)), Clock::now()};
    if (!learn) {
        sent.line.clear(); // an awaited reply's time is the instrument's work, not its answer time
    }
    m_unanswered.push_back(std::move(sent));
    if (m_unanswered.size() > 32) {
        m_unanswered.erase(m_unanswered.begin());
    }
}

void ScpiClient::InStepAgain(const Proof& marker) {
    m_step = Step::InStep;
    m_needsMarker = false;
    m_lowHalf = !m_lowHalf;
    m_countStart = RandomBelow(m_lowHalf ? kLastLowCheckValue - kFirstCheckValue + 1
                                         : kLastCheckValue - kLastLowCheckValue);
    m_countUsed = 0;
    m_lastMarker = marker;
    Proven(marker);
    // The instrument answers in order: whatever it owed before the marker has come.
    m_unanswered.clear();
    m_owedUntil.reset();
    m_busyWith.clear();
    m_unansweredSince.reset();
}

bool ScpiClient::TakeAnswer(std::string_view got, bool late) {
    for (auto sent = m_unanswered.rbegin(); sent != m_unanswered.rend(); ++sent) {
        if (!MatchProof(got, sent->proof).matched) {
            continue;
        }
        // An instrument answers one line after the other: this one's time runs from when it was
        // sent or the answer before it came, whichever is later. An answer that waited behind an
        // awaited reply (a scan) teaches nothing.
        const bool behindWork = std::any_of(m_unanswered.begin(), std::prev(sent.base()),
                                            [](const SentProof& p) { return p.line.empty(); });
        const auto now = Clock::now();
        const int wireMs = WireTimeMs(sent->line.size() + got.size() + 2, m_transport->Baud());
        const int took =
            MsBetween(m_lastAnswerAt ? std::max(sent->sentAt, *m_lastAnswerAt) : sent->sentAt,
                      now) -
            wireMs;
        m_lastAnswerAt = now;
        const bool learnt = !sent->line.empty() && !behindWork &&
                            PortMemory::Instance().LearnLatency(m_transport->Name(), took);
        if (late || learnt) {
            TraceEvent(
                *m_transport,
                std::string(late ? "late answer" : "answer") + " to " + Quoted(sent->line, 40) +
                    " after " + FormatInt(took) + " ms" +
                    (learnt ? ": the reply timeout is now " + FormatInt(ReplyTimeoutMs()) + " ms"
                            : std::string()));
        }
        m_unanswered.erase(m_unanswered.begin(), sent.base());
        return true;
    }
    return false;
}

Outcome ScpiClient::Send(std::string_view line) {
    Outcome ready = Prepare(line);
    if (!ready.Ok()) {
        return ready;
    }
    const int waitMs = TimeoutFor(line.size());
    return WriteLine(line, Deadline::After(std::chrono::milliseconds(waitMs)), waitMs);
}

Outcome ScpiClient::Query(std::string_view line, std::string& reply) {
    QueryReply got = Query(line);
    reply = got.Ok() ? std::move(got.reply) : std::move(got.foreign);
    return std::move(static_cast<Outcome&>(got));
}

QueryReply ScpiClient::Query(std::string_view line) {
    QueryReply result;
    static_cast<Outcome&>(result) = Prepare(line);
    if (!result.Ok()) {
        return result;
    }
    const Proof proof = NextProof();
    const std::string full = proof.Around(line);
    int waitMs = TimeoutFor(full.size());
    if (m_owedUntil && proof.marker) {
        // A reply still owed comes first; the marker's proof drops it.
        waitMs = std::max(waitMs, MsBetween(Clock::now(), *m_owedUntil) + waitMs);
    }
    const Deadline deadline = Deadline::After(std::chrono::milliseconds(waitMs));
    static_cast<Outcome&>(result) = WriteLine(full, deadline, waitMs);
    if (!result.Ok()) {
        return result;
    }
    Written(proof, line, true);
    return ReadProven(proof, line, deadline, waitMs, std::nullopt);
}

AwaitedReply ScpiClient::AwaitedQuery(std::string_view line, const AwaitLimits& limits) {
    AwaitedReply result;
    const int replyTimeoutMs = ReplyTimeoutMs();
    // The maximum time is for the instrument's work; the line's wire time and the turnaround
    // come on top, so 0 still takes the reply of a finished scan.
    const int turnaroundMs = kTurnaroundMs + WireTimeMs(line.size() + 32, m_transport->Baud());
    const Deadline maximum = limits.maximumTimeMs < 0
                                 ? Deadline::Never()
                                 : Deadline::After(std::chrono::milliseconds(
                                       std::int64_t{limits.maximumTimeMs} + turnaroundMs));
    const Deadline due =
        limits.dueBy
            ? Deadline::At(*limits.dueBy + std::chrono::milliseconds(replyTimeoutMs + turnaroundMs))
            : Deadline::Never();
    const Deadline start = Deadline::Earlier(maximum, due);
    const auto which = [&] {
        return !due.IsNever() && (maximum.IsNever() || due.When() < maximum.When())
                   ? AwaitEnd::Overdue
                   : AwaitEnd::MaximumTime;
    };
    // The reply is bounded by what was asked; other lines keep the transport's own limit.
    struct LineLimit {
        ScpiClient& client;
        ~LineLimit() { client.SetLineLimit(kMaxReplyBytes); }
    } restore{*this};
    SetLineLimit(limits.replyBytes);
    const auto owedFor = [&] {
        m_owedUntil =
            limits.dueBy ? *limits.dueBy + std::chrono::milliseconds(replyTimeoutMs) : Clock::now();
        m_owedEndKnown = limits.dueBy.has_value();
    };

    if (m_step == Step::ReplyOwed && m_owed.line == line) {
        // A marker goes out behind the owed reply; the line that carries the owed reply's proof
        // before the marker's answer is that reply.
        const Owed owed = m_owed;
        const Proof marker = NewMarker(m_lastMarker, m_mayHold);
        static_cast<Outcome&>(result) = WriteMarker(marker, line);
        if (!result.Ok()) {
            return result;
        }
        MarkerWait wait = AwaitMarker(marker, line, start, &owed.proof, false);
        if (wait.owedReply) {
            result.reply = std::move(*wait.owedReply);
            if (!wait.answered) {
                m_step = Step::OutOfStep; // the marker's answer is still to come
            }
            static_cast<Outcome&>(result) = Outcome{};
            return result;
        }
        if (!wait.Ok()) {
            result.status = wait.status;
            result.detail = std::move(wait.detail);
            if (result.status == VI_ERROR_TMO && m_step == Step::ReplyOwed) {
                result.end = which();
                owedFor();
            }
            return result;
        }
        // In step, and the owed reply never came: ask again.
    } else {
        static_cast<Outcome&>(result) = Prepare(line);
        if (!result.Ok()) {
            return result;
        }
    }
    const Proof proof = NextProof();
    const std::string full = proof.Around(line);
    const int writeMs = TimeoutFor(full.size());
    static_cast<Outcome&>(result) =
        WriteLine(full, Deadline::After(std::chrono::milliseconds(writeMs)), writeMs);
    if (!result.Ok()) {
        return result;
    }
    Written(proof, line, false);
    QueryReply read = ReadProven(proof, line, start, limits.maximumTimeMs, limits.replyBytes);
    if (read.status == VI_ERROR_TMO && m_step == Step::ReplyOwed) {
        m_owed = Owed{std::string(line), proof};
        result.end = which();
        owedFor();
    }
    static_cast<QueryReply&>(result) = std::move(read);
    return result;
}

QueryReply ScpiClient::ReadProven(const Proof& proof, std::string_view line, Deadline until,
                                  int waitMs, std::optional<std::size_t> replyBytes) {
    QueryReply result;
    std::size_t dropped = 0;
    const auto readFrom = Clock::now();
    // An awaited reply is read in slices of a tenth of a reply timeout, so that once it has
    // begun, a reply timeout without a byte ends it at once (it stalled), however long it might
    // still have been; as a whole it may take its longest legitimate length's wire time.
    std::size_t seen = 0;
    Clock::time_point lastByteAt{};
    while (true) {
        std::string got;
        const int replyTimeoutMs = ReplyTimeoutMs();
        const Deadline slice =
            replyBytes ? Deadline::Earlier(until, Deadline::After(std::chrono::milliseconds(
                                                      std::max(10, replyTimeoutMs / 10))))
                       : until;
        IoResult io = m_transport->ReadLine(got, slice);
        if (io.error == IoError::Timeout && replyBytes) {
            const auto now = Clock::now();
            const bool sliceOver = slice.IsNever() || slice.RemainingMs(now) == 0;
            if (io.partial.size() > seen) {
                if (seen == 0) {
                    until = Deadline::After(std::chrono::milliseconds(
                        replyTimeoutMs + WireTimeMs(*replyBytes, m_transport->Baud())));
                }
                seen = io.partial.size();
                lastByteAt = now;
            }
            const bool stalled =
                seen > 0 && now - lastByteAt >= std::chrono::milliseconds(replyTimeoutMs);
            // A transport that gives up before the slice ends has nothing more to wait for.
            if (sliceOver && !stalled && (until.IsNever() || until.RemainingMs(now) > 0)) {
                continue;
            }
            // What the message says was waited: the time this read really took.
            waitMs = MsBetween(readFrom, now);
        }
        if (!io.Ok()) {
            if (io.error == IoError::Timeout && io.partial.empty() && replyBytes) {
                // Nothing of it came: the reply is owed, and may still come.
                TraceEvent(*m_transport, "reply to " + Quoted(line) + " still owed");
                m_step = Step::ReplyOwed;
                if (!m_unansweredSince) {
                    m_unansweredSince = std::chrono::system_clock::now();
                }
            } else {
                AfterFailure(io, waitMs);
            }
            static_cast<Outcome&>(result) = Failure(io, line, false, waitMs);
            result.unanswered = io.error == IoError::Timeout && io.partial.empty();
            return result;
        }
        ProofMatch match = MatchProof(got, proof);
        if (match.matched) {
            if (proof.marker) {
                InStepAgain(proof);
                if (dropped > 0) {
                    TraceEvent(*m_transport, "in step with marker " + ValuesText(proof) +
                                                 " after " +
                                                 FormatInt(static_cast<std::int64_t>(dropped)) +
                                                 " dropped line(s)");
                }
            } else {
                Proven(proof);
                TakeAnswer(got, false); // the answer time of the line, learned
                m_unanswered.clear();
                m_unansweredSince.reset();
            }
            result.reply = std::move(match.rest);
            return result;
        }
        if (proof.marker) {
            // A line before the first proven one: another client's or program's, or an earlier
            // session's. Dropped; the deadline stays.
            TakeAnswer(got, true);
            ++dropped;
            result.foreign = std::move(got);
            if (dropped == 1 && !replyBytes) {
                // The instrument is answering, behind an earlier line (a slow one's answer time
                // just learned): its reply to this line gets a whole reply timeout from now.
                const Deadline whole = Deadline::After(std::chrono::milliseconds(
                    ReplyTimeoutMs() + WireTimeMs(line.size() + 32, m_transport->Baud())));
                if (!until.IsNever() && whole.When() > until.When()) {
                    until = whole;
                }
            }
            continue;
        }
        AfterFailure(IoResult{IoError::None, 0, {}}, waitMs);
        if (std::optional<InstrumentError> error = ParseErrorField(got); error && error->code < 0) {
            // The error field alone, without the line's check values: the instrument answered
            // the failed query and dropped the rest of the line.
            static_cast<Outcome&>(result) = Explained(
                Cause::InstrumentError, FormatInt(error->code) + "," + Quoted(error->text, 40) +
                                            " for " + Quoted(line, 64) + ".");
            result.errorInPlace = std::move(error);
            result.foreign = std::move(got);
            return result;
        }
        static_cast<Outcome&>(result) = NotItsReply(line, got, proof);
        result.foreign = std::move(got);
        return result;
    }
}

Outcome ScpiClient::Prepare(std::string_view line) {
    if (m_step == Step::InStep) {
        // Nothing read before a command is sent can be its reply.
        m_transport->DiscardInput();
        return Outcome{};
    }
    return Resync(line);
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

Outcome ScpiClient::WriteLine(std::string_view line, Deadline deadline, int waitMs) {
    std::string bytes(line);
    bytes += '\n';
    const IoResult io = m_transport->Write(bytes, deadline);
    if (!io.Ok()) {
        AfterFailure(io, waitMs);
        return Failure(io, line, true, waitMs);
    }
    return Outcome{};
}

void ScpiClient::AfterFailure(const IoResult& io, int waitedMs) {
    if (io.error == IoError::Timeout && !m_unansweredSince) {
        // Silent since the line went out.
        m_unansweredSince =
            std::chrono::system_clock::now() - std::chrono::milliseconds(std::max(0, waitedMs));
    }
    // Whatever broke the exchange, a part of a reply or a whole one may still come.
    if (m_step == Step::InStep) {
        TraceEvent(*m_transport, "out of step after a failed exchange");
    }
    if (m_step != Step::Silent) {
        m_step = Step::OutOfStep;
    }
}

Outcome ScpiClient::NotItsReply(std::string_view line, std::string_view got,
                                const Proof& proof) const {
    return Explained(Cause::GarbledAnswer,
                     ShortenedInTheMiddle(m_transport->Name()) + " answered " + Quoted(line, 40) +
                         " with a line that is not its reply (a stray or late line); the next "
                         "call gets back in step first. The line lacks the check value " +
                         ValuesText(proof) + ": " + Quoted(got, 40) + ".");
}

Outcome ScpiClient::Unanswered(std::string_view line, std::size_t otherLines,
                               std::string_view partial) const {
    const auto now = std::chrono::system_clock::now();
    const auto since = m_unansweredSince.value_or(now);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
    const std::string when = "since " + ClockTime(since) + ", " + FormatInt(seconds) + " s ago";
    const std::string device = ShortenedInTheMiddle(m_transport->Name());
    const std::string notSent = ", so " + Quoted(line, 40) + " was not sent.";
    if (!m_busyWith.empty()) {
        return Explained(Cause::StillBusy, "No reply to " + Quoted(m_busyWith) + " from " + device +
                                               " " + when + notSent);
    }
    if (!partial.empty() && partial.back() == '\r') {
        // The marker's answer came, but a CR ended it where the driver waits for an LF.
        return Explained(Cause::WrongLineEnd, device + " answered the driver's check of the line " +
                                                  "with " + Quoted(partial, 24) + notSent);
    }
    if (otherLines > 0) {
        // Lines came, but none answered the marker: an instrument that talks on its own, or
        // answers something else.
        return Explained(Cause::OutOfTurn,
                         device + " sent " + FormatInt(static_cast<std::int64_t>(otherLines)) +
                             " line(s), none the answer to the driver's check of the line "
                             "(nothing in step " +
                             when + ")" + notSent);
    }
    return Explained(Cause::NoAnswer, device + " has stopped answering (no reply " + when + ")" +
                                          notSent.substr(0, notSent.size() - 1) +
                                          "; each call tries again.");
}

std::string ScpiClient::MarkerClause(std::string_view forLine, bool owed) {
    // The marker is the driver's own line: the caller knows only its own command.
    return owed ? "while waiting for the reply to " + Quoted(forLine, 40)
                : "so " + Quoted(forLine, 40) + " was not sent";
}

Outcome ScpiClient::Failure(const IoResult& io, std::string_view line, bool writing, int waitMs,
                            std::string_view markerClause) const {
    const std::string device = ShortenedInTheMiddle(m_transport->Name());
    // A marker is the driver's own line: the detail speaks of the check and what it meant for
    // the caller's command, and names the marker last.
    const bool marker = !markerClause.empty();
    const std::string command =
        marker ? std::string("the driver's check of the line") : Quoted(line);
    const std::string got = io.partial.empty() ? "" : " after " + Quoted(io.partial, 24);
    const std::string waited = waitMs < 0 ? "" : "; waited " + FormatInt(waitMs) + " ms";
    Outcome outcome;
    switch (io.error) {
    case IoError::None:
        break;
    case IoError::Timeout: {
        const std::string baud =
            m_transport->Baud() > 0 ? " at " + FormatInt(m_transport->Baud()) + " baud" : "";
        if (writing) {
            outcome = Explained(Cause::NoAnswer, device + " took in no more of " + command +
                                                     " for " + FormatInt(waitMs) + " ms.");
        } else if (!io.partial.empty() && io.partial.back() == '\r') {
            outcome = Explained(Cause::WrongLineEnd, "The reply from " + device + " to " + command +
                                                         " ended in CR" + got + waited + ".");
        } else if (!io.partial.empty()) {
            outcome =
                Explained(Cause::AnswerBrokeOff, "The reply from " + device + " to " + command +
                                                     " stopped" + got + waited + ".");
        } else {
            outcome = Explained(Cause::NoAnswer,
                                "No reply from " + device + baud +
                                    (waitMs < 0 ? "" : " within " + FormatInt(waitMs) + " ms") +
                                    " to " + command + ".");
        }
        break;
    }
    case IoError::HangUp:
        outcome = Explained(Cause::LostConnection,
                            device + " hung up " +
                                (marker    ? "during " + command + got
                                 : writing ? "while sending " + command
                                           : "while waiting for the reply to " + command + got) +
                                ".");
        break;
    case IoError::TooLong:
        outcome = Explained(Cause::GarbledAnswer,
                            "The reply from " + device + " to " + command + " was longer than " +
                                FormatInt(static_cast<std::int64_t>(m_lineLimit)) +
                                " bytes, the most the driver takes in one line.");
        break;
    case IoError::Interrupted:
        outcome = Explained(Cause::ClosedWhileWaiting, "It was closed during " + command + ".");
        break;
    case IoError::System:
        outcome =
            Explained(Cause::PortFailed, std::string(writing ? "Writing " : "Reading ") + device +
                                             " failed: " + std::strerror(io.sysErrno) +
                                             " (during " + command + ").");
        break;
    }
    if (marker && !outcome.detail.empty() && outcome.detail.back() == '.') {
        outcome.detail.pop_back();
        outcome.detail += ", " + std::string(markerClause) + " (marker " + Quoted(line) + ").";
    }
    return outcome;
}

} // namespace qv5318
