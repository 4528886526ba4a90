// The proof: which check value a line carries next, what the register may hold, and the lines
// written whose answers have not come (their answer times learned).
#include "DetailText.h"
#include "IoTrace.h"
#include "NumberText.h"
#include "PortMemory.h"
#include "ScpiClient.h"
#include "ScpiClientShared.h"

#include <algorithm>

namespace qv5318 {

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

} // namespace qv5318
