// Awaited replies: a query whose reply waits on the instrument's work, read with its limits (the
// maximum time, when the work is due, the reply's length) in slices, so that a reply that has
// begun and then stalls ends at once; and the proven reply of any query.
#include "DetailText.h"
#include "IoTrace.h"
#include "Messages.h"
#include "NumberText.h"
#include "ScpiClient.h"
#include "ScpiClientShared.h"

#include <algorithm>

namespace qv5318 {

ScpiClient::AwaitWindow ScpiClient::WindowFor(std::string_view line, const AwaitLimits& limits,
                                              int replyTimeoutMs) const {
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
    const AwaitEnd end = !due.IsNever() && (maximum.IsNever() || due.When() < maximum.When())
                             ? AwaitEnd::Overdue
                             : AwaitEnd::MaximumTime;
    return AwaitWindow{Deadline::Earlier(maximum, due), end};
}

void ScpiClient::Owe(const AwaitLimits& limits, int replyTimeoutMs) {
    m_owedUntil =
        limits.dueBy ? *limits.dueBy + std::chrono::milliseconds(replyTimeoutMs) : Clock::now();
    m_owedEndKnown = limits.dueBy.has_value();
}

AwaitedReply ScpiClient::AwaitedQuery(std::string_view line, const AwaitLimits& limits) {
    AwaitedReply result;
    const int replyTimeoutMs = ReplyTimeoutMs();
    const AwaitWindow window = WindowFor(line, limits, replyTimeoutMs);
    // The reply is bounded by what was asked; other lines keep the transport's own limit.
    struct LineLimit {
        ScpiClient& client;
        ~LineLimit() { client.SetLineLimit(kMaxReplyBytes); }
    } restore{*this};
    SetLineLimit(limits.replyBytes);

    if (m_step == Step::ReplyOwed && m_owed.line == line) {
        if (std::optional<AwaitedReply> owed =
                TakeOwedReply(line, limits, window, replyTimeoutMs)) {
            return std::move(*owed);
        }
        // In step, and the owed reply never came: ask again.
    } else {
        static_cast<Outcome&>(result) = Prepare(line);
        if (!result.Ok()) {
            return result;
        }
    }
    return AskAwaited(line, limits, window, replyTimeoutMs);
}

std::optional<AwaitedReply> ScpiClient::TakeOwedReply(std::string_view line,
                                                      const AwaitLimits& limits,
                                                      const AwaitWindow& window,
                                                      int replyTimeoutMs) {
    AwaitedReply result;
    // A marker goes out behind the owed reply; the line that carries the owed reply's proof
    // before the marker's answer is that reply.
    const Owed owed = m_owed;
    const Proof marker = NewMarker(m_lastMarker, m_mayHold);
    static_cast<Outcome&>(result) = WriteMarker(marker, line);
    if (!result.Ok()) {
        return result;
    }
    MarkerWait wait = AwaitMarker(marker, line, window.start, &owed.proof, false);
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
            result.end = window.end;
            Owe(limits, replyTimeoutMs);
        }
        return result;
    }
    return std::nullopt;
}

AwaitedReply ScpiClient::AskAwaited(std::string_view line, const AwaitLimits& limits,
                                    const AwaitWindow& window, int replyTimeoutMs) {
    AwaitedReply result;
    const Proof proof = NextProof();
    const std::string full = proof.Around(line);
    const int writeMs = TimeoutFor(full.size());
    static_cast<Outcome&>(result) =
        WriteLine(full, Deadline::After(std::chrono::milliseconds(writeMs)), writeMs);
    if (!result.Ok()) {
        return result;
    }
    Written(proof, line, false);
    QueryReply read =
        ReadProven(proof, line, window.start, limits.maximumTimeMs, limits.replyBytes);
    if (read.status == VI_ERROR_TMO && m_step == Step::ReplyOwed) {
        m_owed = Owed{std::string(line), proof};
        result.end = window.end;
        Owe(limits, replyTimeoutMs);
    }
    static_cast<QueryReply&>(result) = std::move(read);
    return result;
}

QueryReply ScpiClient::ReadProven(const Proof& proof, std::string_view line, Deadline until,
                                  int waitMs, std::optional<std::size_t> replyBytes) {
    ProvenRead read{proof, line, until, waitMs, replyBytes};
    while (true) {
        std::string got;
        const int replyTimeoutMs = ReplyTimeoutMs();
        const Deadline slice =
            replyBytes ? Deadline::Earlier(read.until, Deadline::After(std::chrono::milliseconds(
                                                           std::max(10, replyTimeoutMs / 10))))
                       : read.until;
        IoResult io = m_transport->ReadLine(got, slice);
        if (io.error == IoError::Timeout && replyBytes &&
            ReadsOn(read, io, slice, replyTimeoutMs)) {
            continue;
        }
        if (!io.Ok()) {
            return ReadFailed(read, io);
        }
        ProofMatch match = MatchProof(got, proof);
        if (match.matched) {
            return ProvenReply(read, got, std::move(match));
        }
        if (proof.marker) {
            DropBeforeMarker(read, std::move(got));
            continue;
        }
        return NotProven(read, std::move(got));
    }
}

ScpiClient::ProvenRead::ProvenRead(const Proof& itsProof, std::string_view itsLine,
                                   Deadline itsUntil, int itsWaitMs,
                                   std::optional<std::size_t> itsReplyBytes)
    : proof(itsProof), line(itsLine), until(itsUntil), waitMs(itsWaitMs), replyBytes(itsReplyBytes),
      readFrom(Clock::now()) {}

bool ScpiClient::ReadsOn(ProvenRead& read, const IoResult& io, const Deadline& slice,
                         int replyTimeoutMs) {
    const auto now = Clock::now();
    const bool sliceOver = slice.IsNever() || slice.RemainingMs(now) == 0;
    if (io.partial.size() > read.seen) {
        if (read.seen == 0) {
            read.until = Deadline::After(std::chrono::milliseconds(
                replyTimeoutMs + WireTimeMs(*read.replyBytes, m_transport->Baud())));
        }
        read.seen = io.partial.size();
        read.lastByteAt = now;
    }
    const bool stalled =
        read.seen > 0 && now - read.lastByteAt >= std::chrono::milliseconds(replyTimeoutMs);
    // A transport that gives up before the slice ends has nothing more to wait for.
    if (sliceOver && !stalled && (read.until.IsNever() || read.until.RemainingMs(now) > 0)) {
        return true;
    }
    // What the message says was waited: the time this read really took.
    read.waitMs = MsBetween(read.readFrom, now);
    return false;
}

QueryReply ScpiClient::ReadFailed(ProvenRead& read, const IoResult& io) {
    if (io.error == IoError::Timeout && io.partial.empty() && read.replyBytes) {
        // Nothing of it came: the reply is owed, and may still come.
        TraceEvent(*m_transport, "reply to " + Quoted(read.line) + " still owed");
        m_step = Step::ReplyOwed;
        if (!m_unansweredSince) {
            m_unansweredSince = std::chrono::system_clock::now();
        }
    } else {
        AfterFailure(io, read.waitMs);
    }
    static_cast<Outcome&>(read.result) = Failure(io, read.line, false, read.waitMs);
    read.result.unanswered = io.error == IoError::Timeout && io.partial.empty();
    return std::move(read.result);
}

QueryReply ScpiClient::ProvenReply(ProvenRead& read, std::string_view got, ProofMatch match) {
    if (read.proof.marker) {
        InStepAgain(read.proof);
        if (read.dropped > 0) {
            TraceEvent(*m_transport, "in step with marker " + ValuesText(read.proof) + " after " +
                                         FormatInt(static_cast<std::int64_t>(read.dropped)) +
                                         " dropped line(s)");
        }
    } else {
        Proven(read.proof);
        TakeAnswer(got, false); // the answer time of the line, learned
        m_unanswered.clear();
        m_unansweredSince.reset();
    }
    read.result.reply = std::move(match.rest);
    return std::move(read.result);
}

void ScpiClient::DropBeforeMarker(ProvenRead& read, std::string got) {
    // A line before the first proven one: another client's or program's, or an earlier
    // session's. Dropped; the deadline stays.
    TakeAnswer(got, true);
    ++read.dropped;
    read.result.foreign = std::move(got);
    if (read.dropped == 1 && !read.replyBytes) {
        // The instrument is answering, behind an earlier line (a slow one's answer time
        // just learned): its reply to this line gets a whole reply timeout from now.
        const Deadline whole = Deadline::After(std::chrono::milliseconds(
            ReplyTimeoutMs() + WireTimeMs(read.line.size() + 32, m_transport->Baud())));
        if (!read.until.IsNever() && whole.When() > read.until.When()) {
            read.until = whole;
        }
    }
}

QueryReply ScpiClient::NotProven(ProvenRead& read, std::string got) {
    AfterFailure(IoResult{IoError::None, 0, {}}, read.waitMs);
    if (std::optional<InstrumentError> error = ParseErrorField(got); error && error->code < 0) {
        // The error field alone, without the line's check values: the instrument answered
        // the failed query and dropped the rest of the line.
        static_cast<Outcome&>(read.result) = Explained(
            Cause::InstrumentError, FormatInt(error->code) + "," + Quoted(error->text, 40) +
                                        " for " + Quoted(read.line, 64) + ".");
        read.result.errorInPlace = std::move(error);
        read.result.foreign = std::move(got);
        return std::move(read.result);
    }
    static_cast<Outcome&>(read.result) = NotItsReply(read.line, got, read.proof);
    read.result.foreign = std::move(got);
    return std::move(read.result);
}

} // namespace qv5318
