// A bare client of the simulator's terminal for tests that talk to it without the driver:
// opens the port in raw mode, writes lines and reads replies before a deadline.
#pragma once

#include <chrono>
#include <string>

namespace sim_harness {

class PtyClient {
public:
    enum class Outcome { Line, Timeout, HangUp };
    struct Read {
        Outcome outcome;
        std::string bytes; // everything read, the LF included when there was one
    };

    // Throws std::runtime_error when the port cannot be opened.
    explicit PtyClient(const std::string& path);
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;
    ~PtyClient();

    void Write(const std::string& bytes);
    // Writes what the terminal takes of `bytes` once it has room, waiting up to `timeout` for
    // that; returns how many it took (0: no room all that time).
    std::size_t WriteSome(const std::string& bytes, std::chrono::milliseconds timeout);
    // Reads up to and including one LF, until the deadline or a hang-up.
    Read ReadLine(std::chrono::milliseconds timeout);
    // Reads whatever comes until `count` bytes arrived, the deadline passed or the line hung up.
    Read ReadBytes(std::size_t count, std::chrono::milliseconds timeout);
    // Drops what has arrived and not been read (tcflush TCIFLUSH).
    void DropInput();

private:
    int m_fd = -1;
};

} // namespace sim_harness
