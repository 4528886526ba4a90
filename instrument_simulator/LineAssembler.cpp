#include "LineAssembler.h"

namespace qvsim {

void LineAssembler::Add(std::string_view bytes) {
    m_buffer.append(bytes);
}

std::optional<ReceivedLine> LineAssembler::Next() {
    while (true) {
        const std::size_t lf = m_buffer.find('\n', m_scanned);
        if (lf == std::string::npos) {
            m_scanned = m_buffer.size();
            // Keep at most one byte past the limit: enough to know the line is too long.
            if (m_buffer.size() > kMaxLineLength + 1) {
                m_discarding = true;
                m_buffer.erase(0, m_buffer.size() - 1);
                m_scanned = m_buffer.size();
            }
            return std::nullopt;
        }
        std::string text = m_buffer.substr(0, lf);
        m_buffer.erase(0, lf + 1);
        m_scanned = 0;
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (m_discarding || text.size() > kMaxLineLength) {
            m_discarding = false;
            return ReceivedLine{{}, true};
        }
        return ReceivedLine{std::move(text), false};
    }
}

void LineAssembler::Reset() {
    m_buffer.clear();
    m_scanned = 0;
    m_discarding = false;
}

} // namespace qvsim
