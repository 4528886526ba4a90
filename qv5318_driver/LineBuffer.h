// Collects received bytes and hands out LF-terminated lines, whatever the read boundaries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv5318 {

// Longest reply line accepted: room for 50000 readings in NR3 and the error field.
inline constexpr std::size_t kMaxReplyBytes = 2 * 1024 * 1024;

class LineBuffer {
public:
    explicit LineBuffer(std::size_t maxLine = kMaxReplyBytes) : m_maxLine(maxLine) {}

    void Append(std::string_view bytes);

    enum class Take { Line, NoLine, TooLong };
    // Line: `line` holds the next line without its LF and a CR before it. TooLong: a line grew
    // past the limit; its bytes are dropped up to its LF, which may still be on its way.
    Take NextLine(std::string& line);

    // The start of a line whose end has not arrived.
    std::string_view Pending() const { return m_discarding ? std::string_view{} : m_data; }

    void Clear();

private:
    std::size_t m_maxLine;
    std::string m_data;
    std::size_t m_searched = 0; // bytes of m_data already known to hold no LF
    bool m_discarding = false;  // inside a too-long line, dropping until its LF
};

} // namespace qv5318
