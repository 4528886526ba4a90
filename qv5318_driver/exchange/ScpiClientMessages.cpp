// The messages of a failed exchange: what happened, to which line, and what was waited.
#include "DetailText.h"
#include "Messages.h"
#include "NumberText.h"
#include "ScpiClient.h"
#include "ScpiClientShared.h"

#include <cstring>
#include <ctime>

namespace qv5318 {
namespace {

std::string ClockTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

} // namespace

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
