#include "NetworkTransport.h"

#include "DetailText.h"
#include "HostLookup.h"
#include "NetworkTexts.h"
#include "NumberText.h"
#include "PortDescription.h"
#include "TcpConnect.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv5318 {
namespace {

NetworkOpen OpenFailure(ViStatus status, std::string detail) {
    return NetworkOpen{{status, std::move(detail)}, nullptr};
}

NetworkOpen LookupFailure(const HostLookup& lookup, const PortConfig& port,
                          const std::string& where, std::chrono::milliseconds wait) {
    const std::string& host = port.address.host;
    switch (lookup.result) {
    case HostLookup::Result::Unknown:
        return OpenFailure(VI_ERROR_RSRC_NFOUND, UnknownHostText(where, host, lookup.reason));
    case HostLookup::Result::NoAnswer:
        return OpenFailure(VI_ERROR_RSRC_NFOUND, NameServiceSilentText(where, host, lookup.reason));
    case HostLookup::Result::TimedOut:
        return OpenFailure(VI_ERROR_TMO,
                           LookupTimeoutText(where, host, static_cast<int>(wait.count())));
    case HostLookup::Result::NoSingle:
        return OpenFailure(VI_ERROR_RSRC_NFOUND, NoSingleHostText(where, lookup.reason));
    case HostLookup::Result::Failed:
    case HostLookup::Result::Found:
        break;
    }
    return OpenFailure(VI_ERROR_IO, LookupFailedText(where, host, lookup.reason));
}

NetworkOpen ConnectFailure(const TcpConnection& connection, const std::string& where,
                           std::chrono::milliseconds wait) {
    if (connection.timedOut) {
        return OpenFailure(VI_ERROR_TMO, ConnectTimeoutText(where, static_cast<int>(wait.count())));
    }
    switch (connection.error) {
    case ECONNREFUSED:
        return OpenFailure(VI_ERROR_RSRC_NFOUND, RefusedText(where, connection.address));
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
    case EADDRNOTAVAIL:
        return OpenFailure(VI_ERROR_RSRC_NFOUND, UnreachableText(where, connection.address,
                                                                 std::strerror(connection.error)));
    default:
        return OpenFailure(VI_ERROR_IO, ConnectFailedText(where, std::strerror(connection.error)));
    }
}

// What the server has not answered yet of the line's set-up, for a message.
std::string Unanswered(const comport::ServerLine& line) {
    if (!line.baud) {
        return "SET-BAUDRATE";
    }
    if (!line.dataSize) {
        return "SET-DATASIZE";
    }
    if (!line.parity) {
        return "SET-PARITY";
    }
    return "SET-STOPSIZE";
}

constexpr std::uint8_t kEightDataBits = 8;

} // namespace

NetworkOpen NetworkTransport::Open(const PortConfig& port, std::chrono::milliseconds wait) {
    const std::string where = DescribePort(port);
    const Deadline deadline = Deadline::After(wait);
    const HostLookup lookup = LookUpHost(port.address, deadline);
    if (lookup.result != HostLookup::Result::Found) {
        return LookupFailure(lookup, port, where, wait);
    }
    const TcpConnection connection = ConnectTcp(lookup.addresses, deadline);
    if (connection.fd < 0) {
        return ConnectFailure(connection, where, wait);
    }
    const int wake = OpenWakeEvent();
    if (wake < 0) {
        const int error = errno;
        ::close(connection.fd);
        return OpenFailure(VI_ERROR_IO,
                           "No event descriptor for " + where + ": " + std::strerror(error) + ".");
    }
    NetworkOpen result;
    const LineKindRow& kind = LineKindOf(port.kind);
    result.transport.reset(
        new NetworkTransport(connection.fd, wake, port.device, port.baud, kind.telnet));
    if (kind.setsBaud) {
        Outcome setUp = result.transport->SetUpLine(port.baud, deadline, wait, where);
        if (!setUp.Ok()) {
            return OpenFailure(setUp.status, std::move(setUp.detail));
        }
    }
    // Whatever came before the first command cannot be its reply.
    result.transport->DiscardInput();
    return result;
}

NetworkTransport::NetworkTransport(int fd, int wakeFd, std::string name, int baud, bool telnet)
    : DescriptorTransport(fd, wakeFd, std::move(name), baud), m_telnet(telnet) {}

std::size_t NetworkTransport::HeldBytes() const {
    return m_telnetLink.AnswersSize() + m_data.size() + PendingInput();
}

Outcome NetworkTransport::SetUpLine(int baud, Deadline deadline, std::chrono::milliseconds wait,
                                    const std::string& where) {
    telnet::Negotiation& negotiation = m_telnetLink.Negotiation();
    comport::ServerLine& line = m_telnetLink.Line();
    m_telnetLink.Queue(negotiation.RequestOurs(telnet::kComPort));
    m_telnetLink.Queue(negotiation.RequestOurs(telnet::kBinary));
    m_telnetLink.Queue(negotiation.RequestTheirs(telnet::kBinary));
    const auto failure = [&](const IoResult& io, const std::string& unanswered) {
        switch (io.error) {
        case IoError::Timeout:
            return Outcome{VI_ERROR_TMO, NegotiationSilentText(
                                             where, static_cast<int>(wait.count()), unanswered)};
        case IoError::HangUp:
            return Outcome{
                VI_ERROR_CONN_LOST,
                ClosedDuringSetUpText(where, std::string(TrimBlanks(Buffer().Pending())))};
        default:
            return Outcome{VI_ERROR_IO,
                           "Setting up " + where + " failed: " + std::strerror(io.sysErrno) + "."};
        }
    };
    IoResult io;
    while (negotiation.Ours(telnet::kComPort) == telnet::OptionState::WantYes) {
        if (!Pump(deadline, io)) {
            return failure(io, "WILL COM-PORT-OPTION");
        }
    }
    if (negotiation.Ours(telnet::kComPort) != telnet::OptionState::Yes) {
        return Outcome{VI_ERROR_IO, NoComPortText(where)};
    }
    // Only the answers to these requests count, not what the server said of its line before.
    const bool suspended = line.suspended;
    line = comport::ServerLine{};
    line.suspended = suspended;
    m_telnetLink.Queue(comport::SetBaudRate(static_cast<std::uint32_t>(baud)));
    m_telnetLink.Queue(comport::SetByte(comport::kSetDataSize, kEightDataBits));
    m_telnetLink.Queue(comport::SetByte(comport::kSetParity, comport::kParityNone));
    m_telnetLink.Queue(comport::SetByte(comport::kSetStopSize, comport::kOneStopBit));
    m_telnetLink.Queue(comport::SetByte(comport::kSetControl, comport::kNoFlowControl));
    // No PURGE-DATA: ser2net takes some 45 ms over it, and what came before the first command
    // is dropped all the same (here, and by the exchange before each command).
    while (!line.Complete()) {
        if (!Pump(deadline, io)) {
            return failure(io, Unanswered(line));
        }
    }
    if (*line.baud != static_cast<std::uint32_t>(baud) || *line.dataSize != kEightDataBits ||
        *line.parity != comport::kParityNone || *line.stopSize != comport::kOneStopBit) {
        return Outcome{VI_ERROR_IO, LineNotTakenText(where, baud, comport::DescribeLine(line))};
    }
    m_telnetLink.SetUpDone();
    return Outcome{};
}

IoResult NetworkTransport::Failed(int error) {
    IoResult result;
    result.sysErrno = error;
    switch (error) {
    case 0: // the server closed the connection
    case ECONNRESET:
    case EPIPE:
    case ETIMEDOUT: // keep-alive probes went unanswered
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ECONNABORTED:
        result.error = IoError::HangUp;
        break;
    default:
        result.error = IoError::System;
        break;
    }
    return result;
}

bool NetworkTransport::Flush(IoResult& result) {
    std::string& answers = m_telnetLink.Answers();
    for (std::string* queue : {&answers, &m_data}) {
        if (queue == &m_data && (!answers.empty() || m_telnetLink.Line().suspended)) {
            return true;
        }
        while (!queue->empty()) {
            const ssize_t sent =
                ::send(Fd(), queue->data(), queue->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                queue->erase(0, static_cast<std::size_t>(sent));
                continue;
            }
            const int error = errno;
            if (sent < 0 && error == EINTR) {
                continue;
            }
            if (sent < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
                return true; // the rest goes when the socket has room
            }
            result = Failed(sent == 0 ? EPIPE : error);
            return false;
        }
    }
    return true;
}

void NetworkTransport::TakeIn(std::string_view bytes) {
    if (!m_telnet) {
        Buffer().Append(bytes);
        return;
    }
    m_telnetLink.TakeIn(bytes, Buffer());
}

bool NetworkTransport::Pump(Deadline deadline, IoResult& result) {
    while (true) {
        if (!Flush(result)) {
            return false;
        }
        // Checked here as well as by poll: a server that never stops sending keeps the socket
        // readable, and each read may bring no byte of a line (telnet commands, a NOP flood).
        if (deadline.RemainingMs() == 0) {
            result.error = IoError::Timeout;
            return false;
        }
        const bool sending =
            !m_telnetLink.Answers().empty() || (!m_data.empty() && !m_telnetLink.Line().suspended);
        const bool reading = !m_telnet || m_telnetLink.MayRead();
        short revents = 0;
        if (!Wait(static_cast<short>((reading ? POLLIN : 0) | (sending ? POLLOUT : 0)), deadline,
                  result, revents)) {
            return false;
        }
        if (reading && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char chunk[4096];
            const ssize_t got = ::recv(Fd(), chunk, sizeof chunk, MSG_DONTWAIT);
            if (got > 0) {
                TakeIn(std::string_view(chunk, static_cast<std::size_t>(got)));
                // Answers go at once, even when the line they came with ends this read; a
                // failure to send them shows on the next read or write.
                IoResult ignored;
                Flush(ignored);
                return true;
            }
            const int error = errno;
            if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)) {
                continue;
            }
            result = Failed(got == 0 ? 0 : error);
            return false;
        }
        return true; // room to send: the caller's loop flushes
    }
}

IoResult NetworkTransport::Write(std::string_view bytes, Deadline deadline) {
    IoResult result;
    const bool binary =
        m_telnetLink.Negotiation().Ours(telnet::kBinary) == telnet::OptionState::Yes;
    m_data = m_telnet ? telnet::Escape(bytes, binary) : std::string(bytes);
    while (true) {
        if (!Flush(result)) {
            break;
        }
        if (m_data.empty()) {
            return result;
        }
        if (!Pump(deadline, result)) {
            break;
        }
    }
    // A write that failed leaves nothing behind to go out before the next command.
    m_data.clear();
    return result;
}

void NetworkTransport::DiscardInput() {
    Buffer().Clear();
    // As on a local line, at most a reply's worth: an instrument that never stops sending
    // cannot hold the call here. A closed connection is left for the next read to find.
    char chunk[4096];
    std::size_t dropped = 0;
    ssize_t got = 0;
    while (dropped <= kMaxReplyBytes &&
           (got = ::recv(Fd(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
        TakeIn(std::string_view(chunk, static_cast<std::size_t>(got)));
        Buffer().Clear();
        dropped += static_cast<std::size_t>(got);
    }
    IoResult ignored;
    Flush(ignored); // the answers to telnet commands that came with it
}

} // namespace qv5318
