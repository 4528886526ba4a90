// Collects received bytes and hands out LF-terminated lines, whatever the read boundaries.
#pragma once

#include "Transport.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv5318 {

// Longest reply line accepted: room for 50000 readings in NR3 and the error field.
inline constexpr std::size_t kMaxReplyBytes = 2 * 1024 * 1024;

class LineBuffer {
public:
    explicit LineBuffer(std::size_t maxLine = kMaxReplyBytes) : m_maxLine(maxLine) {}

    void Append(std::string_view bytes);
    // A new limit for the lines to come, at most kMaxReplyBytes.
    void SetLimit(std::size_t maxLine) {
        m_maxLine = maxLine < kMaxReplyBytes ? maxLine : kMaxReplyBytes;
    }

    enum class Take { Line, NoLine, TooLong };
    // Line: `line` holds the next line without its LF and a CR before it. TooLong: a line grew
    // past the limit and its bytes so far are dropped; what is left of it arrives as a line of
    // its own, which the exchange layer drops when it gets back in step. Bytes after a line's LF
    // always stay for the next line.
    Take NextLine(std::string& line);
    // NextLine as a transport's ReadLine reports it: IoError::None with the line, TooLong, or
    // nothing while no line is complete and the transport has to read on.
    std::optional<IoError> TakeLine(std::string& line);

    // The start of a line whose end has not arrived.
    std::string_view Pending() const { return m_data; }
    bool Empty() const { return m_data.empty(); }

    void Clear();

private:
    std::size_t m_maxLine;
    std::string m_data;
    std::size_t m_searched = 0; // bytes of m_data already known to hold no LF
};

} // namespace qv5318
