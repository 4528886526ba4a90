// Sends command lines and reads their responses, turning each kind of link failure into its own
// status with a plain-words detail. Every query line carries a proof (Proof.h) that its reply
// must end in, so a stray, late, doubled or replayed line is never taken for it. Knows when the
// line may be out of step (a reply did not come in time, was not its line's, or ran too long)
// and then, before its next command, gets back in step with a marker exchange.
#pragma once

#include "LineBuffer.h"
#include "Outcome.h"
#include "Proof.h"
#include "ReplyParser.h"
#include "Transport.h"

#include <QV5318.h>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv5318 {

// Room allowed for a response when working out how long its wire time is.
inline constexpr std::size_t kTypicalReplyBytes = 256;
// The least a marker waits once the line is out of step: the instrument's turnaround on a short
// line, with room for a busy host. A marker after a timeout waits a whole reply timeout instead,
// since the late reply and the marker's answer may still come (slow is not dead).
inline constexpr int kResyncWaitMs = 500;
// How long each call's marker waits once the line has been silent for a whole reply timeout and
// nothing has come since: long enough for an instrument already answering, short enough that a
// dead instrument costs each call little. Anything heard gives the next marker the whole wait.
inline constexpr int kQuickResyncWaitMs = 50;
// Allowed between a query's line going out and its reply starting, besides the line's wire time,
// when the reply waits for the instrument (FETC? waits for its scan): the instrument's parser and
// a busy host, so that a maximum time of 0 still takes a finished scan's readings.
inline constexpr int kTurnaroundMs = 250;

struct QueryReply : Outcome {
    std::string reply;   // the reply without its proof's fields
    std::string foreign; // a line that came in its place (not the line's reply), for messages
    // VI_ERROR_TMO with not a byte of a reply in the reply timeout: the line may have been
    // refused by an instrument that discards the rest of a line after an error.
    bool unanswered = false;
    // The instrument's error field alone in place of the reply (some instruments answer a
    // failed query so): the status is the instrument's error; it may also be in its queue.
    std::optional<InstrumentError> errorInPlace;
};

// What an awaited query waits for.
struct AwaitLimits {
    int maximumTimeMs = -1; // the instrument's work (FETC?: its scan); -1 without limit
    // When the instrument's work should be done at the latest, if known: a reply that has not
    // begun a reply timeout after that counts as not coming (the instrument died mid-scan).
    std::optional<Clock::time_point> dueBy;
    std::size_t replyBytes = kMaxReplyBytes; // the longest reply the line can legitimately get
};

// Which limit an awaited query's timeout met.
enum class AwaitEnd { Reply, MaximumTime, Overdue };

struct AwaitedReply : QueryReply {
    AwaitEnd end = AwaitEnd::Reply;
};

class ScpiClient {
public:
    // When the device's previous client in this process left a reply owed, the first reply's
    // wait is longer by what may still come; nothing else carries over.
    ScpiClient(std::unique_ptr<Transport> transport, int baseTimeoutMs);
    ~ScpiClient();
    ScpiClient(const ScpiClient&) = delete;
    ScpiClient& operator=(const ScpiClient&) = delete;

    // Writes one line that expects no response (the LF is added here).
    Outcome Send(std::string_view line);
    // Writes one line holding queries, with its proof, and reads its reply within the reply
    // timeout plus the wire time of the line and a typical reply.
    QueryReply Query(std::string_view line);
    Outcome Query(std::string_view line, std::string& reply);
    // A query whose reply waits on the instrument (FETC? waits for its scan): see AwaitLimits;
    // once the reply has begun it may take the wire time of limits.replyBytes and a reply timeout.
    // On a timeout before any of it came (VI_ERROR_TMO, AwaitingReply() true) the reply is still
    // owed: the next call with the same line takes it, by its proof, without sending it again.
    AwaitedReply AwaitedQuery(std::string_view line, const AwaitLimits& limits);

    // The caller found that a reply does not fit its command: get back in step before the next.
    void LoseStep();
    // After a line got no reply: whether the instrument still answers at once. A marker goes out
    // and gets a short wait; answered, the line is in step again. Unanswered, it stays out of
    // step (the next call's marker gets the whole wait), and nothing more is said.
    bool AnswersAtOnce(std::string_view forLine);
    bool InStep() const { return m_step == Step::InStep; }
    // An awaited query's reply is still to come.
    bool AwaitingReply() const { return m_step == Step::ReplyOwed; }

    // The base timeout, or the slowest answer seen on this port and a margin, whichever is longer.
    int ReplyTimeoutMs() const;
    int TimeoutFor(std::size_t lineBytes) const;
    void Interrupt() { m_transport->Interrupt(); }
    const Transport& Link() const { return *m_transport; }

private:
    enum class Step {
        InStep,    // every line read answers the command just sent
        ReplyOwed, // an awaited query timed out; its reply may still come
        OutOfStep, // a fault: stale lines may come; resynchronise before the next command
        Silent,    // a resynchronisation got no answer; each call makes one quick attempt
    };

    // How a marker's wait ended.
    struct MarkerWait : Outcome {
        bool answered = false;
        std::optional<std::string> owedReply; // the owed reply, found before the marker's answer
        std::size_t dropped = 0;              // lines that were neither
        std::string partial;                  // an unfinished line when the wait ran out
    };

    // Gets ready to send `line`: drops stale input when in step, otherwise resynchronises.
    Outcome Prepare(std::string_view line);
    Outcome Resync(std::string_view forLine);
    Outcome WriteMarker(const Proof& marker, std::string_view forLine);
    // Reads lines until the marker's answer, before `until`; with `owed`, the line that carries
    // that proof is kept as the owed reply. `extend`: a line that comes gives the marker one
    // whole reply timeout from then (once), since the instrument is answering.
    MarkerWait AwaitMarker(const Proof& marker, std::string_view forLine, Deadline until,
                           const Proof* owed, bool extend);
    // What an awaited query waits until, and which of its limits that is.
    struct AwaitWindow {
        Deadline start;
        AwaitEnd end;
    };
    AwaitWindow WindowFor(std::string_view line, const AwaitLimits& limits,
                          int replyTimeoutMs) const;
    // The awaited line's reply was owed: a marker behind it, and the reply taken if it comes
    // first. Nothing when the line is in step again without it (the caller asks again).
    std::optional<AwaitedReply> TakeOwedReply(std::string_view line, const AwaitLimits& limits,
                                              const AwaitWindow& window, int replyTimeoutMs);
    AwaitedReply AskAwaited(std::string_view line, const AwaitLimits& limits,
                            const AwaitWindow& window, int replyTimeoutMs);
    // An awaited reply did not come: until when it may still come.
    void Owe(const AwaitLimits& limits, int replyTimeoutMs);

    // Reads until a line carries `proof`: a marker's proof drops the lines before it; a single
    // check value must be on the very next line. `replyBytes`: once the reply has begun, it may
    // take that many bytes' wire time and a reply timeout beyond `until`.
    QueryReply ReadProven(const Proof& proof, std::string_view line, Deadline until, int waitMs,
                          std::optional<std::size_t> replyBytes);
    // A reply being read by ReadProven.
    struct ProvenRead {
        ProvenRead(const Proof& proof, std::string_view line, Deadline until, int waitMs,
                   std::optional<std::size_t> replyBytes);
        const Proof& proof;
        std::string_view line;
        Deadline until;
        int waitMs;
        std::optional<std::size_t> replyBytes;
        Clock::time_point readFrom;
        std::size_t dropped = 0;        // lines before a marker's answer
        std::size_t seen = 0;           // bytes of an awaited reply come so far
        Clock::time_point lastByteAt{}; // when the last of them came
        QueryReply result;
    };
    // An awaited reply's slice ended: whether to read on (not stalled, not past its deadline).
    bool ReadsOn(ProvenRead& read, const IoResult& io, const Deadline& slice, int replyTimeoutMs);
    QueryReply ReadFailed(ProvenRead& read, const IoResult& io);
    QueryReply ProvenReply(ProvenRead& read, std::string_view got, ProofMatch match);
    // A line before a marker's answer: dropped, and the instrument heard.
    void DropBeforeMarker(ProvenRead& read, std::string got);
    // A line in place of a single check value's reply: the instrument's error field, or not its
    // reply at all.
    QueryReply NotProven(ProvenRead& read, std::string got);
    Proof NextProof();
    void Written(const Proof& proof, std::string_view line, bool learn);
    // A reply proved `proof`'s line whole: the register holds its last value.
    void Proven(const Proof& proof);
    void InStepAgain(const Proof& marker);
    // A line that answers a line still unanswered: learns how long the instrument took (a late
    // answer is traced), and forgets that line's proof and those before it.
    bool TakeAnswer(std::string_view got, bool late);
    void SetLineLimit(std::size_t maxBytes);
    // Lines already waiting when a marker is due: how many, learning from late answers.
    std::size_t DrainWaiting();
    Outcome WriteLine(std::string_view line, Deadline deadline, int waitMs);
    // What a failed exchange does to the step.
    void AfterFailure(const IoResult& io, int waitedMs);
    // `markerClause`: when `line` is a marker, what it means for the caller's command.
    Outcome Failure(const IoResult& io, std::string_view line, bool writing, int waitMs,
                    std::string_view markerClause = {}) const;
    // "so "LINE" was not sent", or for a marker behind an owed reply "while waiting for the
    // reply to "LINE"".
    static std::string MarkerClause(std::string_view forLine, bool owed);
    Outcome NotItsReply(std::string_view line, std::string_view got, const Proof& proof) const;
    // `otherLines`: lines that came while the marker waited, none its answer; `partial`: the
    // bytes of an unfinished line when the wait ended.
    Outcome Unanswered(std::string_view line, std::size_t otherLines,
                       std::string_view partial) const;

    std::unique_ptr<Transport> m_transport;
    int m_baseTimeoutMs;
    Step m_step = Step::InStep;
    bool m_needsMarker = true; // no marker answered yet: the first query carries one
    // The count since the last marker: its half (2 to 128, else 129 to 255), where in it it
    // started (drawn at each marker, so that sessions and halves start in places of their own)
    // and how many of its values have gone.
    bool m_lowHalf = false;
    int m_countStart = 0;
    int m_countUsed = 0;
    RegisterValues m_mayHold; // what the event status enable register may hold now
    std::optional<Proof> m_lastMarker;
    std::vector<SentProof> m_unanswered; // proofs written whose answers have not come, in order
    struct Owed {
        std::string line;
        Proof proof;
    } m_owed;                                     // the awaited query whose reply is owed
    std::optional<Clock::time_point> m_owedUntil; // when an owed reply may still come at most
    bool m_owedEndKnown = false; // m_owedUntil follows from the scan's known duration
    std::string m_busyWith;      // an owed reply that a marker waits behind
    // When the instrument first left a command unanswered, since the line was last in step.
    std::optional<std::chrono::system_clock::time_point> m_unansweredSince;
    std::optional<Clock::time_point> m_lastAnswerAt; // the last answer to a proof came
    std::size_t m_lineLimit = kMaxReplyBytes;
};

} // namespace qv5318
