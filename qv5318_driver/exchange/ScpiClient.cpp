#include "ScpiClient.h"

#include "DetailText.h"
#include "IoTrace.h"
#include "LineBuffer.h"
#include "Messages.h"
#include "NumberText.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <set>

namespace qv5318 {
namespace {

// Devices whose last client in this process left them out of step: a reply may still be on its
// way, so the next client gets in step before its first command.
class OutOfStepDevices {
public:
    static OutOfStepDevices& Instance() {
        static OutOfStepDevices devices;
        return devices;
    }
    // True, and forgotten, when `device` was left out of step.
    bool Take(const std::string& device) {
        std::lock_guard lock(m_mutex);
        return m_devices.erase(device) > 0;
    }
    void Add(const std::string& device) {
        std::lock_guard lock(m_mutex);
        m_devices.insert(device);
    }

private:
    std::mutex m_mutex;
    std::set<std::string> m_devices;
};

int FirstMarker() {
    // A different start per client, so a marker reply still on its way from an earlier client
    // hardly ever matches; within a client the values go round.
    std::random_device seed;
    return kFirstMarker + static_cast<int>(seed() % (kLastMarker - kFirstMarker + 1));
}

std::string ClockTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

} // namespace

ScpiClient::ScpiClient(std::unique_ptr<Transport> transport, int baseTimeoutMs)
    : m_transport(std::move(transport)), m_baseTimeoutMs(baseTimeoutMs), m_marker(FirstMarker()) {
    if (OutOfStepDevices::Instance().Take(m_transport->Name())) {
        m_step = Step::OutOfStep;
    }
}

ScpiClient::~ScpiClient() {
    if (m_step != Step::InStep) {
        try {
            OutOfStepDevices::Instance().Add(m_transport->Name());
        } catch (...) {
            // Out of memory: the next client merely starts without the resynchronisation.
        }
    }
}

int ScpiClient::TimeoutFor(std::size_t lineBytes) const {
    return m_baseTimeoutMs + WireTimeMs(lineBytes + 1 + kTypicalReplyBytes, m_transport->Baud());
}

void ScpiClient::LoseStep() {
    TraceEvent(*m_transport, "out of step: the reply did not fit its command");
    m_step = Step::OutOfStep;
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
    Outcome outcome = Prepare(line);
    if (!outcome.Ok()) {
        return outcome;
    }
    const int waitMs = TimeoutFor(line.size());
    const Deadline deadline = Deadline::After(std::chrono::milliseconds(waitMs));
    outcome = WriteLine(line, deadline, waitMs);
    if (!outcome.Ok()) {
        return outcome;
    }
    const IoResult io = m_transport->ReadLine(reply, deadline);
    if (!io.Ok()) {
        AfterFailure(io);
        return Failure(io, line, false, waitMs);
    }
    m_heardFrom = true;
    m_unansweredSince.reset();
    return outcome;
}

Outcome ScpiClient::AwaitedQuery(std::string_view line, std::string& reply, int maximumTimeMs,
                                 const ReplyFits& fits) {
    // The maximum time is for the instrument's work; the line's wire time and the turnaround
    // come on top, so 0 still takes the reply of a finished scan.
    const int turnaroundMs = kTurnaroundMs + WireTimeMs(line.size() + 1, m_transport->Baud());
    const Deadline start = maximumTimeMs < 0 ? Deadline::Never()
                                             : Deadline::After(std::chrono::milliseconds(
                                                   std::int64_t{maximumTimeMs} + turnaroundMs));
    if (m_step == Step::ReplyOwed && m_owedLine == line) {
        // The marker goes out behind the owed reply; whatever fits before the marker's reply is
        // that reply.
        std::optional<std::string> kept;
        const Outcome resync = Resync(line, start, &fits, &kept);
        if (kept) {
            reply = std::move(*kept);
            if (!resync.Ok()) {
                m_step = Step::OutOfStep; // the marker's reply is still to come
            }
            return Outcome{};
        }
        if (!resync.Ok()) {
            return resync;
        }
        // In step, and the owed reply never came: ask again.
    } else {
        Outcome ready = Prepare(line);
        if (!ready.Ok()) {
            return ready;
        }
    }
    const int writeMs = TimeoutFor(line.size());
    Outcome outcome = WriteLine(line, Deadline::After(std::chrono::milliseconds(writeMs)), writeMs);
    if (!outcome.Ok()) {
        return outcome;
    }
    const IoResult io = ReadReply(reply, start);
    if (!io.Ok()) {
        if (io.error == IoError::Timeout && io.partial.empty()) {
            TraceEvent(*m_transport, "reply to " + Quoted(line) + " still owed");
            m_step = Step::ReplyOwed;
            m_owedLine = std::string(line);
        } else {
            AfterFailure(io);
        }
        return Failure(io, line, false, maximumTimeMs);
    }
    m_heardFrom = true;
    m_unansweredSince.reset();
    return outcome;
}

IoResult ScpiClient::ReadReply(std::string& reply, Deadline deadline) {
    IoResult io = m_transport->ReadLine(reply, deadline);
    std::size_t seen = 0;
    while (io.error == IoError::Timeout && io.partial.size() > seen) {
        // The reply has begun and is still coming: give its next bytes the base timeout.
        seen = io.partial.size();
        io =
            m_transport->ReadLine(reply, Deadline::After(std::chrono::milliseconds(TimeoutFor(0))));
    }
    return io;
}

Outcome ScpiClient::Prepare(std::string_view line) {
    if (m_step == Step::InStep) {
        // Nothing read before a command is sent can be its reply.
        m_transport->DiscardInput();
        return Outcome{};
    }
    return Resync(line);
}

Outcome ScpiClient::Resync(std::string_view forLine, std::optional<Deadline> deadline,
                           const ReplyFits* keep, std::optional<std::string>* kept) {
    const bool silent = m_step == Step::Silent;
    bool heardNow = false;
    if (m_step == Step::ReplyOwed && keep == nullptr) {
        m_busyWith = m_owedLine; // the marker waits behind that reply
    }
    if (silent) {
        // A line that came in since the last attempt (a slow instrument's answer to an earlier
        // marker) shows the instrument is there: the new marker gets the full wait. One line
        // tells that; the rest goes with the input dropped below, so an instrument that keeps
        // talking cannot hold the call here.
        std::string stale;
        if (m_transport->ReadLine(stale, Deadline::After(std::chrono::milliseconds(0))).Ok()) {
            ++m_droppedLines;
            heardNow = true;
        }
    }
    const bool quick = silent && !heardNow;
    if (keep == nullptr) {
        m_transport->DiscardInput();
    }
    m_marker = m_marker >= kLastMarker ? kFirstMarker : m_marker + 1;
    const std::string marker = FormatInt(m_marker);
    const std::string line = "*ESE " + marker + ";*ESE?";
    ++m_resyncs;
    TraceEvent(*m_transport, std::string(quick ? "quick " : "") + "resynchronisation: marker " +
                                 marker + " before " + Quoted(forLine, 40));
    const int wireMs = WireTimeMs(line.size() + 1 + marker.size() + 1, m_transport->Baud());
    const int writeMs = TimeoutFor(line.size());
    IoResult io;
    std::string bytes = line + '\n';
    io = m_transport->Write(bytes, Deadline::After(std::chrono::milliseconds(writeMs)));
    if (!io.Ok()) {
        AfterFailure(io);
        if (io.error == IoError::Timeout) {
            m_step = Step::Silent;
            return Unanswered(forLine, 0, {});
        }
        return Failure(io, line, true, writeMs, MarkerClause(forLine, keep != nullptr));
    }
    // An instrument that answered since its last timeout is slow at worst: its marker gets the
    // time any reply gets. After a timeout it gets a short wait, so a dead line costs little.
    const int answeringMs = std::max(kResyncWaitMs, m_baseTimeoutMs) + wireMs;
    const bool answering = heardNow || (!silent && m_heardFrom && !m_unansweredSince);
    const int waitMs =
        answering ? answeringMs : (quick ? kQuickResyncWaitMs : kResyncWaitMs) + wireMs;
    Deadline until = deadline.value_or(Deadline::After(std::chrono::milliseconds(waitMs)));
    bool extended = answering || deadline.has_value();
    std::size_t dropped = 0;
    while (true) {
        std::string got;
        io = m_transport->ReadLine(got, until);
        if (io.Ok() && IsMarker(got)) {
            m_busyWith.clear();
            TraceEvent(*m_transport, "in step again: marker " + marker + " after " +
                                         FormatInt(static_cast<std::int64_t>(dropped)) +
                                         " dropped line(s)");
            m_step = Step::InStep;
            m_heardFrom = true;
            m_unansweredSince.reset();
            return Outcome{};
        }
        if (io.Ok() || io.error == IoError::TooLong) {
            if (io.Ok()) {
                // An earlier marker's reply is a bare number that could pass for a reading.
                const std::optional<std::int64_t> number = ParseInt(got);
                const bool markerReply =
                    number && *number >= kFirstMarker && *number <= kLastMarker;
                if (keep != nullptr && !*kept && !markerReply && (*keep)(got)) {
                    *kept = std::move(got);
                    continue;
                }
            }
            ++m_droppedLines;
            ++dropped;
            if (io.Ok() && !extended) {
                // The instrument is answering after all: give the marker the full wait.
                until = Deadline::After(std::chrono::milliseconds(answeringMs));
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
            if (deadline) {
                return Failure(io, forLine, false, -1); // the caller's own time ran out
            }
            if (!m_unansweredSince) {
                m_unansweredSince = std::chrono::system_clock::now();
            }
            m_step = Step::Silent;
            TraceEvent(*m_transport,
                       "no answer to marker " + marker +
                           (dropped == 0 ? std::string(": the line is silent")
                                         : ": " + FormatInt(static_cast<std::int64_t>(dropped)) +
                                               " other line(s) came instead"));
            return Unanswered(forLine, dropped, io.partial);
        }
        AfterFailure(io);
        return Failure(io, line, false, waitMs, MarkerClause(forLine, keep != nullptr));
    }
}

bool ScpiClient::IsMarker(std::string_view reply) const {
    // *ESE? answers in NR1; a sign or leading zeros still give the value the driver wrote.
    const std::optional<std::int64_t> number = ParseInt(reply);
    return number && *number == m_marker;
}

Outcome ScpiClient::WriteLine(std::string_view line, Deadline deadline, int waitMs) {
    std::string bytes(line);
    bytes += '\n';
    const IoResult io = m_transport->Write(bytes, deadline);
    if (!io.Ok()) {
        AfterFailure(io);
        return Failure(io, line, true, waitMs);
    }
    return Outcome{};
}

void ScpiClient::AfterFailure(const IoResult& io) {
    if (io.error == IoError::Timeout && !m_unansweredSince) {
        m_unansweredSince = std::chrono::system_clock::now();
    }
    // Whatever broke the exchange, a part of a reply or a whole one may still come.
    if (m_step == Step::InStep) {
        TraceEvent(*m_transport, "out of step after a failed exchange");
    }
    if (m_step != Step::Silent) {
        m_step = Step::OutOfStep;
    }
}

Outcome ScpiClient::Unanswered(std::string_view line, std::size_t otherLines,
                               std::string_view partial) const {
    const auto since = m_unansweredSince.value_or(std::chrono::system_clock::now());
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - since)
            .count();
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
                                FormatInt(static_cast<std::int64_t>(kMaxReplyBytes)) +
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
