// Sends command lines and reads their responses, keeping replies in step with commands and
// turning each kind of link failure into its own status with a plain-words detail.
#pragma once

#include "Outcome.h"
#include "Transport.h"

#include <QV5318.h>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qv5318 {

// Room allowed for a response when working out how long its wire time is.
inline constexpr std::size_t kTypicalReplyBytes = 256;

class ScpiClient {
public:
    ScpiClient(std::unique_ptr<Transport> transport, int baseTimeoutMs);

    // Writes one line that expects no response (the LF is added here).
    Outcome Send(std::string_view line);
    // Writes one line holding queries and reads its response line, within the base timeout plus
    // the wire time of the line and a typical reply.
    Outcome Query(std::string_view line, std::string& reply);
    // The same with the caller's deadline; waitMs only goes into the message (-1: no limit).
    Outcome Query(std::string_view line, std::string& reply, Deadline deadline, int waitMs);

    int TimeoutFor(std::size_t lineBytes) const;
    void Interrupt() { m_transport->Interrupt(); }
    const Transport& Link() const { return *m_transport; }
    // Responses given up on by a timeout whose lines have not arrived yet.
    std::size_t LateReplies() const { return m_lateReplies; }

private:
    Outcome Failure(const IoResult& io, std::string_view line, bool writing, int waitMs) const;

    std::unique_ptr<Transport> m_transport;
    int m_baseTimeoutMs;
    std::size_t m_lateReplies = 0;
    bool m_heardFrom = false; // any line received on this link yet
};

} // namespace qv5318
