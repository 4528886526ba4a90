// Cuts the received byte stream into program message lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvsim {

struct ReceivedLine {
    std::string text;     // without the LF and a CR just before it
    bool overrun = false; // longer than kMaxLineLength: text is empty, the line was discarded
};

class LineAssembler {
public:
    static constexpr std::size_t kMaxLineLength = 4096;

    // Adds received bytes; complete lines are then taken with Next().
    void Add(std::string_view bytes);
    std::optional<ReceivedLine> Next();
    // Bytes of an unfinished line so far.
    std::size_t PendingBytes() const { return m_buffer.size(); }
    void Reset();

private:
    std::string m_buffer;
    std::size_t m_scanned = 0; // bytes of m_buffer already checked for an LF
    bool m_discarding = false; // inside an over-long line, dropping bytes up to its LF
};

} // namespace qvsim
