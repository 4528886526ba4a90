// An in-memory transport for the driver's unit tests: records every line written and answers from a
// script.
#pragma once

#include "LineBuffer.h"
#include "Transport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace driver_test {

using qv5318::Deadline;
using qv5318::IoError;
using qv5318::IoResult;
using qv5318::LineBuffer;

// The other end of a ScriptedTransport. Tests keep it after the session takes the transport.
struct ScriptedPeer {
    // Called with each written line (without its LF); returns the bytes the instrument sends
    // back, LFs included ("" for none).
    std::function<std::string(const std::string& line)> respond;
    std::vector<std::string> written; // every line written, in order
    std::string unsent;               // bytes written without a final LF yet
    LineBuffer input;                 // bytes waiting to be read
    bool hungUp = false;              // reads and writes report a hang-up
    bool interrupted = false;
    // Unique per peer: the driver remembers per device name whether a line was left out of step.
    std::string name = NextName();

    static std::string NextName();
};

// Never waits: a read with no complete line waiting times out at once.
class ScriptedTransport final : public qv5318::Transport {
public:
    explicit ScriptedTransport(std::shared_ptr<ScriptedPeer> peer, int baud = 0)
        : m_peer(std::move(peer)), m_baud(baud) {}

    IoResult Write(std::string_view bytes, Deadline deadline) override;
    IoResult ReadLine(std::string& line, Deadline deadline) override;
    void DiscardInput() override { m_peer->input.Clear(); }
    void Interrupt() override { m_peer->interrupted = true; }
    std::string Name() const override { return m_peer->name; }
    int Baud() const override { return m_baud; }

private:
    std::shared_ptr<ScriptedPeer> m_peer;
    int m_baud;
};

} // namespace driver_test
