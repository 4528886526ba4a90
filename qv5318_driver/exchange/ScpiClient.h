// Sends command lines and reads their responses, turning each kind of link failure into its own
// status with a plain-words detail. Knows when the line may be out of step (a reply did not come
// in time, did not fit its command, or ran too long) and then, before its next command, gets back
// in step with a marker exchange that no stale line can answer.
#pragma once

#include "Outcome.h"
#include "Transport.h"

#include <QV5318.h>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv5318 {

// Room allowed for a response when working out how long its wire time is.
inline constexpr std::size_t kTypicalReplyBytes = 256;
// How long a resynchronisation after a timeout waits for its marker, and how long the attempt
// each call makes on a line that has stopped answering waits (both plus the marker's wire time).
// Once the instrument has answered since, the marker gets the session's whole timeout.
inline constexpr int kResyncWaitMs = 500;
inline constexpr int kQuickResyncWaitMs = 50;
// Allowed between a query's line going out and its reply starting, besides the line's wire time,
// when the reply waits for the instrument (FETC? with a maximum time).
inline constexpr int kTurnaroundMs = 250;
// The marker values: never 0 or 1, which other replies ("1" to *OPC?) could imitate.
inline constexpr int kFirstMarker = 2;
inline constexpr int kLastMarker = 255;

// True when a line read is a plausible reply to the command it was read for.
using ReplyFits = std::function<bool(std::string_view reply)>;

class ScpiClient {
public:
    // Starts out of step when the device's previous client in this process was left so.
    ScpiClient(std::unique_ptr<Transport> transport, int baseTimeoutMs);
    ~ScpiClient();
    ScpiClient(const ScpiClient&) = delete;
    ScpiClient& operator=(const ScpiClient&) = delete;

    // Writes one line that expects no response (the LF is added here).
    Outcome Send(std::string_view line);
    // Writes one line holding queries and reads its response line, within the base timeout plus
    // the wire time of the line and a typical reply.
    Outcome Query(std::string_view line, std::string& reply);
    // A query whose reply waits on the instrument (FETC? waits for its scan): the reply must begin
    // within maximumTimeMs (-1: no limit) plus the turnaround; once it has begun, it may take its
    // wire time. On a timeout (VI_ERROR_TMO, AwaitingReply() true) the reply is still owed: the
    // next call with the same line takes it if `fits` accepts it, without sending the line again.
    Outcome AwaitedQuery(std::string_view line, std::string& reply, int maximumTimeMs,
                         const ReplyFits& fits);

    // The caller found that a reply does not fit its command: get back in step before the next.
    void LoseStep();
    bool InStep() const { return m_step == Step::InStep; }
    // An awaited query's reply is still to come.
    bool AwaitingReply() const { return m_step == Step::ReplyOwed; }

    int TimeoutFor(std::size_t lineBytes) const;
    void Interrupt() { m_transport->Interrupt(); }
    const Transport& Link() const { return *m_transport; }
    // The marker exchanges sent so far and the lines they dropped.
    std::size_t Resyncs() const { return m_resyncs; }
    std::size_t DroppedLines() const { return m_droppedLines; }

private:
    enum class Step {
        InStep,    // every line read answers the command just sent
        ReplyOwed, // an awaited query timed out; its reply may still come
        OutOfStep, // a fault: stale lines may come; resynchronise before the next command
        Silent,    // a resynchronisation got no answer; each call makes one quick attempt
    };

    // Gets ready to send `line`: drops stale input when in step, otherwise resynchronises.
    Outcome Prepare(std::string_view line);
    // Writes a new marker and reads lines until its reply, before `deadline` (by default the
    // resynchronisation's own). The first line before it that `keep` accepts goes to `kept`.
    Outcome Resync(std::string_view forLine, std::optional<Deadline> deadline = std::nullopt,
                   const ReplyFits* keep = nullptr, std::optional<std::string>* kept = nullptr);
    Outcome WriteLine(std::string_view line, Deadline deadline, int waitMs);
    // Reads a reply that may be long: while its bytes keep coming, the deadline moves on.
    IoResult ReadReply(std::string& reply, Deadline deadline);
    // What a failed exchange of `line` does to the step.
    void AfterFailure(const IoResult& io);
    // `markerClause`: when `line` is a marker, what it means for the caller's command.
    Outcome Failure(const IoResult& io, std::string_view line, bool writing, int waitMs,
                    std::string_view markerClause = {}) const;
    // "so "LINE" was not sent", or for a marker behind an owed reply "while waiting for the
    // reply to "LINE"".
    static std::string MarkerClause(std::string_view forLine, bool owed);
    // `otherLines`: lines that came while the marker waited, none its answer; `partial`: the
    // bytes of an unfinished line when the wait ended.
    Outcome Unanswered(std::string_view line, std::size_t otherLines,
                       std::string_view partial) const;
    // The line is the answer to the current marker.
    bool IsMarker(std::string_view reply) const;

    std::unique_ptr<Transport> m_transport;
    int m_baseTimeoutMs;
    Step m_step = Step::InStep;
    std::string m_owedLine; // the awaited query whose reply is owed
    std::string m_busyWith; // an owed reply that a marker waits behind
    int m_marker;
    // When the instrument first left a command unanswered, since the line was last in step.
    std::optional<std::chrono::system_clock::time_point> m_unansweredSince;
    bool m_heardFrom = false; // any line received on this link yet
    std::size_t m_resyncs = 0;
    std::size_t m_droppedLines = 0;
};

} // namespace qv5318
