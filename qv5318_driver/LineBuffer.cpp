#include "LineBuffer.h"

namespace qv5318 {

void LineBuffer::Append(std::string_view bytes) {
    m_data.append(bytes);
}

LineBuffer::Take LineBuffer::NextLine(std::string& line) {
    while (true) {
        const std::size_t lf = m_data.find('\n', m_searched);
        if (lf == std::string::npos) {
            m_searched = m_data.size();
            if (m_discarding) {
                m_data.clear();
                m_searched = 0;
                return Take::NoLine;
            }
            if (m_data.size() > m_maxLine) {
                m_data.clear();
                m_searched = 0;
                m_discarding = true;
                return Take::TooLong;
            }
            return Take::NoLine;
        }
        if (m_discarding) {
            m_data.erase(0, lf + 1);
            m_searched = 0;
            m_discarding = false;
            continue;
        }
        std::size_t end = lf;
        if (end > 0 && m_data[end - 1] == '\r') {
            --end;
        }
        if (end > m_maxLine) {
            m_data.erase(0, lf + 1);
            m_searched = 0;
            return Take::TooLong;
        }
        line.assign(m_data, 0, end);
        m_data.erase(0, lf + 1);
        m_searched = 0;
        return Take::Line;
    }
}

void LineBuffer::Clear() {
    m_data.clear();
    m_searched = 0;
    m_discarding = false;
}

} // namespace qv5318
