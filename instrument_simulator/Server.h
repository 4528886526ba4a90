// Serves the simulated instrument on a pseudo-terminal: moves bytes between the terminal and
// the serial service on the real clock, hangs the line up when the service asks, and writes
// the transcript to standard error. Every timing and fault decision is the service's. With
// --listen the line is also served to one TCP client at a time: what it sends reaches the
// instrument as the terminal's bytes do, and while it is connected the replies go to it.
#pragma once

#include "PtyPort.h"
#include "SerialService.h"
#include "SimulatorCommandLine.h"
#include "TcpListener.h"

#include <chrono>
#include <memory>
#include <optional>

namespace qvsim {

class Server {
public:
    explicit Server(const SimulatorOptions& options);

    // Opens the terminal, announces it and serves until asked to stop. Returns the exit code.
    int Run(int signalPipe);

private:
    SimTime Now() const;
    bool OpenPort();
    bool OpenListener();
    // Reads from `fd` (the terminal, or the network client) no more than the input has room for.
    void Receive(int fd);
    void Send();
    // Where replies go: the network client while one is connected, else the terminal.
    int OutputFd() const;
    void TakeNetworkClient();
    void DropNetworkClient(const std::string& why);
    // Hangs up and opens a new terminal when the service asks; false when that fails.
    bool HangUpIfWanted();
    // Closes the terminal and serves a new one; false when that cannot be opened.
    bool ReplacePort();
    // After a client's close (`closed`) or at a look again: ends a TIOCEXCL nobody holds any
    // more. False when the terminal had to be replaced and no new one could be opened.
    bool EndExclusiveIfUnheld(bool closed);
    std::chrono::nanoseconds TimeToWait() const;

    SimulatorOptions m_options;
    SerialService m_service;
    std::unique_ptr<PtyPort> m_port;
    std::unique_ptr<TcpListener> m_listener;
    bool m_outputBlocked = false; // the terminal took less than offered; wait for POLLOUT
    // When to look again whether the client holding the exclusive mode has gone, and how many
    // looks after the last close have been made.
    std::optional<SimTime> m_exclusiveLookAt;
    std::size_t m_exclusiveLooks = 0;
    std::chrono::steady_clock::time_point m_switchedOn;
};

} // namespace qvsim
