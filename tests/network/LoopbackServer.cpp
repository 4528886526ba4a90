/*
 * Runs real TCP connections inside the test process, with the test playing the far end. Accept
 * wraps a new socket in a Peer, whose reader thread appends incoming bytes to one buffer under a
 * mutex and signals a condition variable; the waiting methods sleep on that variable, while Send
 * writes from the caller's thread. The socket stays open until the reader has been joined, in
 * Reset or in the destructor.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace network_test {
namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

// The thread starts in the initializer list and uses the mutex, the condition variable and the
// buffer at once, so m_reader has to stay the last member declared.
Peer::Peer(int fd) : m_fd(fd), m_reader([this] { Collect(); }) {}

Peer::~Peer() {
    // After Reset the descriptor is -1 and the reader is already joined, so nothing is left to do.
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
        m_reader.join();
        ::close(m_fd);
    }
}

void Peer::Collect() {
    char chunk[4096];
    while (true) {
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        const std::lock_guard lock(m_mutex);
        // An error such as a reset counts as the client's close too, so waiters wake instead of
        // running into their timeout.
        if (got <= 0) {
            m_clientClosed = true;
            m_changed.notify_all();
            return;
        }
        m_received.append(chunk, static_cast<std::size_t>(got));
        m_changed.notify_all();
    }
}

void Peer::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the test process.
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            Fail("send");
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

bool Peer::WaitFor(std::string_view text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout,
                              [&] { return m_received.find(text) != std::string::npos; });
}

bool Peer::WaitForClose(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_clientClosed; });
}

std::string Peer::Received() const {
    const std::lock_guard lock(m_mutex);
    return m_received;
}

std::optional<std::string> Peer::NextLine(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // A complete line that is already buffered is still returned after the client has closed; an
    // unfinished last line gives nothing.
    if (!m_changed.wait_for(lock, timeout, [&] {
            return m_received.find('\n', m_linesTaken) != std::string::npos || m_clientClosed;
        })) {
        return std::nullopt;
    }
    const std::size_t end = m_received.find('\n', m_linesTaken);
    if (end == std::string::npos) {
        return std::nullopt;
    }
    std::string line = m_received.substr(m_linesTaken, end - m_linesTaken);
    m_linesTaken = end + 1;
    return line;
}

// Ends the sending direction alone: the reader keeps collecting until the client closes too.
void Peer::Close() {
    ::shutdown(m_fd, SHUT_WR);
}

void Peer::Reset() {
    const linger abort{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    // Only a close resets (a shutdown for writing would end the stream in order): stop the
    // reader first, since a socket another thread reads stays open until that read returns.
    ::shutdown(m_fd, SHUT_RD);
    m_reader.join();
    ::close(m_fd);
    m_fd = -1;
}

LoopbackServer::LoopbackServer(bool listen, int backlog) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        Fail("socket");
    }
    // Port 0 lets the kernel choose a free one, which getsockname then reports.
    sockaddr_in address = Loopback(0);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Fail("bind");
    }
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    if (listen && ::listen(m_fd, backlog) != 0) {
        Fail("listen");
    }
}

LoopbackServer::~LoopbackServer() {
    ::close(m_fd);
}

std::unique_ptr<Peer> LoopbackServer::Accept(std::chrono::milliseconds timeout) {
    pollfd waiting{m_fd, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(timeout.count())) != 1) {
        return nullptr;
    }
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        Fail("accept");
    }
    return std::make_unique<Peer>(fd);
}

FullBacklogServer::FullBacklogServer() : m_server(true, 0) {
    m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(m_server.Port());
    if (m_filler < 0 ||
        ::connect(m_filler, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Fail("connect to fill the backlog");
    }
}

FullBacklogServer::~FullBacklogServer() {
    ::close(m_filler);
}

} // namespace network_test
