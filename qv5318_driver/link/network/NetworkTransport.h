// The transport over a TCP connection to a serial device server or ser2net: raw (socket://, the
// bytes as they are) or telnet with RFC 2217's COM-PORT option (rfc2217://), which sets the
// server's serial line to the port's rate, 8 data bits, no parity, 1 stop bit. The rest behaves
// as a local line: one deadline per exchange, a closed or reset connection is a hang-up, and
// Interrupt wakes a waiting call.
#pragma once

#include "ComPortOption.h"
#include "DescriptorTransport.h"
#include "Outcome.h"
#include "ResourceName.h"
#include "TelnetConnection.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace qv5318 {

class NetworkTransport;

// On failure the detail says why, naming the line and where it came from.
struct NetworkOpen : Outcome {
    std::unique_ptr<NetworkTransport> transport;
};

class NetworkTransport final : public DescriptorTransport {
public:
    // Looks up the host, connects and, for RFC 2217, sets the line up, all within `wait`.
    static NetworkOpen Open(const PortConfig& port, std::chrono::milliseconds wait);

    // Nothing in closing can block: the kernel sends what is queued, or resets the connection.
    ~NetworkTransport() override = default;

    IoResult Write(std::string_view bytes, Deadline deadline) override;
    void DiscardInput() override;

    // What the server reported of its line (RFC 2217 only).
    const comport::ServerLine& ServerLineState() const { return m_telnetLink.Line(); }
    // The bytes held for the connection: answers and data waiting to go, and what came and is
    // not yet taken as a line. Bounded whatever the server does (TelnetConnection.h).
    std::size_t HeldBytes() const;

private:
    NetworkTransport(int fd, int wakeFd, std::string name, int baud, bool telnet);

    // Negotiates the COM-PORT option and sets the line; the detail says what failed.
    Outcome SetUpLine(int baud, Deadline deadline, std::chrono::milliseconds wait,
                      const std::string& where);
    // Sends what it can, then waits for the socket (to read, unless too many answers wait to go;
    // to write too while something waits to go) or for Interrupt, and takes in what came: the
    // server's telnet commands are answered, its data goes to the line buffer. False with
    // `result` set when the connection failed or the deadline passed, also while the server
    // keeps sending.
    bool Pump(Deadline deadline, IoResult& result);
    bool ReadMore(Deadline deadline, IoResult& result) override { return Pump(deadline, result); }
    // Sends what it can of the telnet answers, then of a Write's data (unless the server has
    // suspended the data), without blocking; false with `result` set on failure.
    bool Flush(IoResult& result);
    void TakeIn(std::string_view bytes);
    // The failure of reading or sending, errno `error`: a closed or reset connection is a
    // hang-up, as on a local line.
    static IoResult Failed(int error);

    bool m_telnet;
    std::string m_data; // what is left to send of a Write's bytes, escaped
    TelnetConnection m_telnetLink;
};

} // namespace qv5318
