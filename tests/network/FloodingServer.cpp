/*
 * Runs a loopback TCP server on its own thread that serves a single client. The constructor binds
 * and listens before it starts the thread, so the port is known once it returns. Run() accepts the
 * client, may first play the RFC 2217 exchange, then sets a flag under the mutex to release
 * WaitUntilFlooding() and sends the pattern in bursts. The waits for the socket last 50 ms at a
 * time, so that the stop flag set by the destructor is soon noticed.
 */
#include "FloodingServer.h"

#include "TelnetBytes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace network_test {
namespace {

using namespace network_test;

// Replies carry the request's command number plus 100, so command 1 is answered as 101.
std::string ServerSays(int command, std::initializer_list<int> value) {
    return Bytes({IAC, SB, 44, command + 100}) + Bytes(value) + Bytes({IAC, SE});
}

// Waits up to `ms` for `events` on `fd`; false on timeout or when `stop` is set.
bool Ready(int fd, short events, int ms) {
    pollfd one{fd, events, 0};
    // A hang-up or socket error also counts as ready; the recv, send or accept that follows then
    // reports it.
    return ::poll(&one, 1, ms) > 0;
}

// Reads until `text` has come, or for 10 s at most.
bool ReadUntil(int fd, const std::string& text, const std::atomic<bool>& stop) {
    std::string received;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stop && std::chrono::steady_clock::now() < end) {
        if (!Ready(fd, POLLIN, 50)) {
            continue;
        }
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        if (got > 0) {
            received.append(chunk, static_cast<std::size_t>(got));
            // Searches all that has come so far, because TCP may split the awaited bytes over
            // several reads.
            if (received.find(text) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

} // namespace

std::string Rfc2217Accepted() {
    return Bytes({IAC, DO, 0, IAC, WILL, 0, IAC, DO, 44});
}

std::string Rfc2217LineSet() {
    // The baud rate goes as four bytes, high byte first: 0x0001C200 is 115200.
    return ServerSays(1, {0, 1, 0xC2, 0x00}) + ServerSays(2, {8}) + ServerSays(3, {1}) +
           ServerSays(4, {1});
}

FloodingServer::FloodingServer(std::string pattern, Start start)
    : m_pattern(std::move(pattern)), m_start(start) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) {
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    // A small receive buffer (inherited by the connection): what the client sends fills it at
    // once, as with a server that stopped reading long ago.
    const int small = 4096;
    ::setsockopt(m_listen, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so the system picks a free one and getsockname reads it back.
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 1) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(m_listen);
        throw std::runtime_error(std::string("listen: ") + std::strerror(error));
    }
    m_port = ntohs(address.sin_port);
    // Started last, because Run() uses the listening socket at once.
    m_thread = std::thread([this] { Run(); });
}

bool FloodingServer::WaitUntilFlooding(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_flooding; });
}

FloodingServer::~FloodingServer() {
    m_stop = true;
    // The thread must end before the socket it polls is closed.
    m_thread.join();
    ::close(m_listen);
}

void FloodingServer::Run() {
    while (!m_stop && !Ready(m_listen, POLLIN, 50)) {
    }
    if (m_stop) {
        return;
    }
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    bool ready = true;
    if (m_start == Start::AfterSetUp) {
        // The client's SET-STOPSIZE 1 is its last request before the line is up.
        ready = SendAll(fd, Rfc2217Accepted()) &&
                ReadUntil(fd, Bytes({IAC, SB, 44, 4, 1, IAC, SE}), m_stop) &&
                SendAll(fd, Rfc2217LineSet());
    }
    std::string burst;
    // The pattern must not be empty, or the burst would never grow.
    while (burst.size() < 64 * 1024) {
        burst += m_pattern;
    }
    {
        const std::lock_guard lock(m_mutex);
        // Stays false when the set-up failed, so a waiter runs into its timeout.
        m_flooding = ready;
    }
    m_changed.notify_all();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ready && !m_stop && std::chrono::steady_clock::now() < end) {
        if (!Ready(fd, POLLOUT, 50)) {
            continue;
        }
        // After a partial send the next pass starts at the top of the burst again, so a pattern
        // can be cut short at the seam.
        const ssize_t sent = ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN && errno != EINTR) {
            break; // the client has gone
        }
    }
    ::close(fd);
}

} // namespace network_test
