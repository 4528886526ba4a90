// A hostile server on the loopback interface: it sends one pattern again and again and never
// reads, until the client goes away (or 30 s pass, so that a driver that never gives up still
// lets the test end). It may first serve the RFC 2217 set-up, reading until the client's last
// setting, so that the flood comes once the line is up.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace network_test {

class FloodingServer {
public:
    enum class Start { AtOnce, AfterSetUp };
    FloodingServer(std::string pattern, Start start);
    FloodingServer(const FloodingServer&) = delete;
    FloodingServer& operator=(const FloodingServer&) = delete;
    ~FloodingServer();

    int Port() const { return m_port; }
    // Waits until a client connected and the flood began; false after `timeout`.
    bool WaitUntilFlooding(std::chrono::milliseconds timeout);

private:
    void Run();

    std::string m_pattern;
    Start m_start;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_flooding = false;
    std::thread m_thread;
};

// An access server's set-up: the options taken, then the line set to 115200 baud 8N1.
std::string Rfc2217Accepted();
std::string Rfc2217LineSet();

} // namespace network_test
