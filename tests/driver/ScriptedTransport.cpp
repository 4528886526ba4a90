#include "ScriptedTransport.h"

#include <atomic>

namespace driver_test {

std::string ScriptedPeer::NextName() {
    static std::atomic<unsigned> count{0};
    return "scripted" + std::to_string(++count);
}

IoResult ScriptedTransport::Write(std::string_view bytes, Deadline) {
    IoResult result;
    if (m_peer->interrupted) {
        result.error = IoError::Interrupted;
        return result;
    }
    if (m_peer->hungUp) {
        result.error = IoError::HangUp;
        return result;
    }
    m_peer->unsent.append(bytes);
    std::size_t lf = 0;
    while ((lf = m_peer->unsent.find('\n')) != std::string::npos) {
        std::string line = m_peer->unsent.substr(0, lf);
        m_peer->unsent.erase(0, lf + 1);
        m_peer->written.push_back(line);
        if (m_peer->respond) {
            m_peer->input.Append(m_peer->respond(line));
        }
    }
    return result;
}

IoResult ScriptedTransport::ReadLine(std::string& line, Deadline) {
    IoResult result;
    if (m_peer->interrupted) {
        result.error = IoError::Interrupted;
        return result;
    }
    if (const auto taken = m_peer->input.TakeLine(line)) {
        result.error = *taken;
        return result;
    }
    result.error = m_peer->hungUp ? IoError::HangUp : IoError::Timeout;
    result.partial = std::string(m_peer->input.Pending());
    return result;
}

} // namespace driver_test
