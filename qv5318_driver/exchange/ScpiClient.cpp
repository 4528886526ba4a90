// Sending a line and reading its reply: the parts every call goes through. The proof
// (ScpiClientProof.cpp), awaited replies (ScpiClientAwaited.cpp), getting back in step
// (ScpiClientResync.cpp) and the messages (ScpiClientMessages.cpp) are beside it.
#include "ScpiClient.h"

#include "IoTrace.h"
#include "PortMemory.h"
#include "ScpiClientShared.h"

#include <algorithm>

namespace qv5318 {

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

Outcome ScpiClient::Prepare(std::string_view line) {
    if (m_step == Step::InStep) {
        // Nothing read before a command is sent can be its reply.
        m_transport->DiscardInput();
        return Outcome{};
    }
    return Resync(line);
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

} // namespace qv5318
