#include "IdentityProbe.h"

#include "PortOpen.h"
#include "SerialTransport.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace qv5318_ports {
namespace {

// Keeps the line's settings from before the probe and puts them back when it ends. Holding a
// descriptor of its own also keeps the line from a hang-up (HUPCL) between the two.
class SettingsKeeper {
public:
    explicit SettingsKeeper(const std::string& device)
        : m_fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        m_saved = m_fd >= 0 && ::tcgetattr(m_fd, &m_settings) == 0;
    }
    ~SettingsKeeper() {
        if (m_fd >= 0) {
            if (m_saved && m_restore) {
                ::tcsetattr(m_fd, TCSANOW, &m_settings);
            }
            ::close(m_fd);
        }
    }
    SettingsKeeper(const SettingsKeeper&) = delete;
    SettingsKeeper& operator=(const SettingsKeeper&) = delete;
    // Only a probe that opened the line changed its settings.
    void RestoreWhenDone() { m_restore = true; }

private:
    int m_fd;
    termios m_settings{};
    bool m_saved = false;
    bool m_restore = false;
};

std::string Describe(const qv5318::IoResult& io, std::chrono::milliseconds timeout) {
    switch (io.error) {
    case qv5318::IoError::Timeout:
        return (io.partial.empty() ? "no answer" : "an answer without an end of line") +
               std::string(" within ") + std::to_string(timeout.count()) + " ms";
    case qv5318::IoError::HangUp:
        return "the line hung up";
    case qv5318::IoError::TooLong:
        return "an answer too long to be an identity";
    case qv5318::IoError::Interrupted:
    case qv5318::IoError::System:
    case qv5318::IoError::None:
        break;
    }
    return "the line failed";
}

} // namespace

namespace {

// Writes *IDN? on an open line and reads its answer before the deadline.
ProbeResult Ask(qv5318::Transport& line, qv5318::Deadline deadline,
                std::chrono::milliseconds timeout) {
    ProbeResult result;
    qv5318::IoResult io = line.Write("*IDN?\n", deadline);
    if (io.Ok()) {
        io = line.ReadLine(result.reply, deadline);
    }
    if (!io.Ok()) {
        result.kind = ProbeResult::Kind::Silent;
        result.detail = Describe(io, timeout);
        result.reply.clear();
        return result;
    }
    result.kind = ProbeResult::Kind::Answered;
    return result;
}

} // namespace

ProbeResult ProbeNetworkIdentity(const qv5318::PortConfig& line,
                                 std::chrono::milliseconds timeout) {
    const qv5318::Deadline deadline = qv5318::Deadline::After(timeout);
    qv5318::LineOpen opened = qv5318::OpenLine(line, timeout);
    if (!opened.Ok()) {
        ProbeResult result;
        result.kind = ProbeResult::Kind::CannotOpen;
        result.status = opened.status;
        result.detail = std::move(opened.detail);
        return result;
    }
    return Ask(*opened.transport, deadline, timeout);
}

ProbeResult ProbeIdentity(const std::string& device, int baud, std::chrono::milliseconds timeout) {
    SettingsKeeper keeper(device);
    qv5318::PortConfig port;
    port.device = device;
    port.baud = baud;
    qv5318::SerialOpen opened = qv5318::SerialTransport::Open(port);
    ProbeResult result;
    if (opened.status != VI_SUCCESS) {
        result.kind = ProbeResult::Kind::CannotOpen;
        result.status = opened.status;
        result.detail = std::move(opened.message); // the cause's words first, as the driver's
        return result;
    }
    keeper.RestoreWhenDone();
    return Ask(*opened.transport, qv5318::Deadline::After(timeout), timeout);
}

} // namespace qv5318_ports
