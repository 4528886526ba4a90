// TCP servers on the loopback interface for the network tests: a listening socket on a port the
// kernel picks, and each accepted connection as a peer that sends bytes, waits for what the
// client sends, and closes or resets the connection. Nothing leaves 127.0.0.1.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace network_test {

// One accepted connection. A thread of its own collects what the client sends.
class Peer {
public:
    explicit Peer(int fd);
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer();

    void Send(std::string_view bytes);
    // Waits until everything received so far contains `text` (false after `timeout`).
    bool WaitFor(std::string_view text, std::chrono::milliseconds timeout);
    // Waits until the client has closed its side.
    bool WaitForClose(std::chrono::milliseconds timeout);
    std::string Received() const;
    // The next whole line the client sent (without its LF), after the last one this returned;
    // nothing after `timeout` or once the client has closed.
    std::optional<std::string> NextLine(std::chrono::milliseconds timeout);
    // Closes the connection: the client reads its end.
    void Close();
    // Resets it (SO_LINGER 0): the client's next read fails with ECONNRESET.
    void Reset();

private:
    void Collect();

    int m_fd;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_received;
    bool m_clientClosed = false;
    std::size_t m_linesTaken = 0; // bytes of m_received that NextLine has handed out
    std::thread m_reader;
};

class LoopbackServer {
public:
    // Listens on 127.0.0.1 with the given backlog. `listen` false only binds the port, so that
    // nothing accepts connections on it and nobody else can take it.
    explicit LoopbackServer(bool listen = true, int backlog = 8);
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    int Port() const { return m_port; }
    // The next connection, or nullptr after `timeout`.
    std::unique_ptr<Peer> Accept(std::chrono::milliseconds timeout);

private:
    int m_fd = -1;
    int m_port = 0;
};

// A connection the kernel has queued but nobody accepts: with a backlog of 0 it fills the queue,
// and the next client's connect then hangs (its SYN is dropped), as towards a host that is
// switched off.
class FullBacklogServer {
public:
    FullBacklogServer();
    FullBacklogServer(const FullBacklogServer&) = delete;
    FullBacklogServer& operator=(const FullBacklogServer&) = delete;
    ~FullBacklogServer();
    int Port() const { return m_server.Port(); }

private:
    LoopbackServer m_server;
    int m_filler = -1;
};

} // namespace network_test
