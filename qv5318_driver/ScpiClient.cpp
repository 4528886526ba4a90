#include "ScpiClient.h"

#include "DetailText.h"
#include "LineBuffer.h"
#include "NumberText.h"

#include <cstring>

namespace qv5318 {

ScpiClient::ScpiClient(std::unique_ptr<Transport> transport, int baseTimeoutMs)
    : m_transport(std::move(transport)), m_baseTimeoutMs(baseTimeoutMs) {}

int ScpiClient::TimeoutFor(std::size_t lineBytes) const {
    return m_baseTimeoutMs + WireTimeMs(lineBytes + 1 + kTypicalReplyBytes, m_transport->Baud());
}

Outcome ScpiClient::Send(std::string_view line) {
    std::string bytes(line);
    bytes += '\n';
    const int waitMs = TimeoutFor(line.size());
    const IoResult io =
        m_transport->Write(bytes, Deadline::After(std::chrono::milliseconds(waitMs)));
    return io.Ok() ? Outcome{} : Failure(io, line, true, waitMs);
}

Outcome ScpiClient::Query(std::string_view line, std::string& reply) {
    const int waitMs = TimeoutFor(line.size());
    return Query(line, reply, Deadline::After(std::chrono::milliseconds(waitMs)), waitMs);
}

Outcome ScpiClient::Query(std::string_view line, std::string& reply, Deadline deadline,
                          int waitMs) {
    std::string bytes(line);
    bytes += '\n';
    IoResult io = m_transport->Write(bytes, deadline);
    if (!io.Ok()) {
        return Failure(io, line, true, waitMs);
    }
    while (true) {
        io = m_transport->ReadLine(reply, deadline);
        if (!io.Ok()) {
            if (io.error == IoError::Timeout) {
                // The instrument answers every query line, so this reply will still come; the
                // next query skips it instead of taking it for its own.
                ++m_lateReplies;
            }
            return Failure(io, line, false, waitMs);
        }
        m_heardFrom = true;
        if (m_lateReplies == 0) {
            return Outcome{};
        }
        --m_lateReplies;
    }
}

Outcome ScpiClient::Failure(const IoResult& io, std::string_view line, bool writing,
                            int waitMs) const {
    const std::string device = m_transport->Name();
    const std::string command = Quoted(line);
    const std::string got = io.partial.empty() ? "" : " after " + Quoted(io.partial, 24);
    Outcome outcome;
    switch (io.error) {
    case IoError::None:
        break;
    case IoError::Timeout: {
        outcome.status = VI_ERROR_TMO;
        const std::string baud =
            m_transport->Baud() > 0 ? " at " + FormatInt(m_transport->Baud()) + " baud" : "";
        if (writing) {
            outcome.detail =
                device + " took in no more of " + command + " for " + FormatInt(waitMs) + " ms.";
        } else if (!io.partial.empty()) {
            outcome.detail = "Reply from " + device + " to " + command + " stopped" + got +
                             "; waited " + FormatInt(waitMs) + " ms.";
        } else {
            outcome.detail = "No reply from " + device + baud + " within " + FormatInt(waitMs) +
                             " ms to " + command + ".";
            if (!m_heardFrom) {
                outcome.detail += " Is the instrument connected and switched on";
                outcome.detail += m_transport->Baud() > 0
                                      ? ", at " + FormatInt(m_transport->Baud()) + " baud?"
                                      : "?";
            }
        }
        break;
    }
    case IoError::HangUp:
        outcome.status = VI_ERROR_CONN_LOST;
        outcome.detail = device + " hung up " +
                         (writing ? "while sending " + command
                                  : "while waiting for the reply to " + command + got) +
                         ".";
        break;
    case IoError::TooLong:
        outcome.status = IVI_ERROR_UNEXPECTED_RESPONSE;
        outcome.detail = "The reply from " + device + " to " + command + " ran past " +
                         FormatInt(static_cast<std::int64_t>(kMaxReplyBytes)) +
                         " bytes without an end of line.";
        break;
    case IoError::Interrupted:
        outcome.status = VI_ERROR_INV_OBJECT;
        outcome.detail = "The session was closed during " + command + ".";
        break;
    case IoError::System:
        outcome.status = VI_ERROR_IO;
        outcome.detail = std::string(writing ? "Writing " : "Reading ") + device +
                         " failed: " + std::strerror(io.sysErrno) + " (during " + command + ").";
        break;
    }
    return outcome;
}

} // namespace qv5318
