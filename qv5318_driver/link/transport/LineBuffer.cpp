/*
 * Cuts a growing string of bytes into lines: Append adds at the end, NextLine removes from the
 * front, and m_searched marks where the next search for an LF starts, so a long line arriving in
 * pieces is not scanned again from its beginning.
 */
#include "LineBuffer.h"

namespace qv5318 {

void LineBuffer::Append(std::string_view bytes) {
    m_data.append(bytes);
}

LineBuffer::Take LineBuffer::NextLine(std::string& line) {
    const std::size_t lf = m_data.find('\n', m_searched);
    if (lf == std::string::npos) {
        m_searched = m_data.size();
        if (m_data.size() > m_maxLine) {
            Clear();
            return Take::TooLong;
        }
        return Take::NoLine;
    }
    std::size_t end = lf;
    if (end > 0 && m_data[end - 1] == '\r') {
        --end;
    }
    const bool tooLong = end > m_maxLine;
    if (!tooLong) {
        line.assign(m_data, 0, end);
    }
    // A complete line over the limit goes too, LF included, so the next call starts on the line
    // after it.
    m_data.erase(0, lf + 1);
    m_searched = 0;
    return tooLong ? Take::TooLong : Take::Line;
}

std::optional<IoError> LineBuffer::TakeLine(std::string& line) {
    switch (NextLine(line)) {
    case Take::Line:
        return IoError::None;
    case Take::TooLong:
        return IoError::TooLong;
    case Take::NoLine:
        break;
    }
    return std::nullopt;
}

void LineBuffer::Clear() {
    m_data.clear();
    m_searched = 0;
}

} // namespace qv5318
