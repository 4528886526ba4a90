// Serves the simulated instrument on a pseudo-terminal: reads command lines, paces them and
// the replies, injects the faults asked for and writes the transcript.
#pragma once

#include "CommandLine.h"
#include "Instrument.h"
#include "LineAssembler.h"
#include "PtyPort.h"
#include "WireTiming.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace qvsim {

class Server {
public:
    explicit Server(const SimulatorOptions& options);

    // Opens the terminal, announces it and serves until asked to stop. Returns the exit code.
    int Run(int signalPipe);

private:
    struct PendingLine {
        ReceivedLine line;
        SimTime actAt;
    };
    struct Outgoing {
        std::string bytes;
        SimTime start{};
        std::size_t sent = 0;
        bool endless = false;        // after `bytes`, filler for ever, never an LF
        bool hangUpWhenSent = false; // the partial reply of --partial-then-hangup
    };

    SimTime Now() const;
    bool OpenPort();
    void HangUp();
    void ClearFaults();
    void Receive(SimTime now);
    void ActOn(const PendingLine& pending, SimTime now);
    void Send(SimTime now);
    std::optional<SimTime> NextWakeUp() const;
    void Log(std::string_view prefix, std::string_view text) const;

    SimulatorOptions m_options;
    Faults m_faults;
    Instrument m_instrument;
    std::optional<WireTiming> m_wire;
    std::unique_ptr<PtyPort> m_port;
    LineAssembler m_assembler;
    std::deque<PendingLine> m_input;
    std::optional<Outgoing> m_output;
    SimTime m_receiveWireFree{};  // when the last received byte is done on the wire
    SimTime m_transmitWireFree{}; // when the last sent byte is done on the wire
    bool m_outputBlocked = false;
    long m_linesReceived = 0;
    std::chrono::steady_clock::time_point m_switchedOn;
};

} // namespace qvsim
