#include "Progress.h"

#include "Duration.h"
#include "Text.h"

#include <charconv>
#include <cmath>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qvlog {
namespace {

std::string Reading(double value) {
    char digits[64];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    return std::string(digits, result.ptr);
}

// Cuts the text to `width` characters, a UTF-8 sequence counted as one.
std::string Fitted(const std::string& text, std::size_t width) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            continue;
        }
        if (characters == width) {
            return text.substr(0, i);
        }
        ++characters;
    }
    return text;
}

std::size_t TerminalWidth(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        // One column short: a line that fills the last column wraps on some terminals.
        return static_cast<std::size_t>(size.ws_col) - 1;
    }
    return 79;
}

} // namespace

std::string ProgressText(const ProgressState& state, SteadyTime now, std::size_t width) {
    std::string text = std::to_string(state.scans) + (state.scans == 1 ? " scan" : " scans");
    if (state.failed > 0) {
        text += ", " + std::to_string(state.failed) + " failed";
    }
    if (state.reconnecting) {
        // Before the first scan the instrument was never there (--wait-for-instrument).
        text += state.scans == 0 ? " | waiting for the instrument, attempt "
                                 : " | connection lost, attempt ";
        text += std::to_string(state.attempt);
        text += state.attemptAt > now ? " in " + SpanText(state.attemptAt - now) : " now";
        text += " | " + state.lastFailure;
        return Fitted(text, width);
    }
    if (state.nextScan) {
        text += *state.nextScan > now ? " | next in " + SpanText(*state.nextScan - now)
                                      : std::string(" | scanning");
    }
    if (!state.last.empty()) {
        text += " |";
        for (std::size_t i = 0; i < state.channels.size() && i < state.last.size(); ++i) {
            text += " " + std::to_string(state.channels[i]) + ": " +
                    (state.last[i] ? Reading(*state.last[i]) : "--");
        }
        text += std::string(" ") + kUnit;
    }
    return Fitted(text, width);
}

Progress::Progress(int fd, std::vector<int> channels, bool quiet, bool sharesTerminal)
    : m_fd(fd), m_shown(!quiet && ::isatty(fd) == 1), m_quiet(quiet),
      m_sharesTerminal(sharesTerminal) {
    m_state.channels = std::move(channels);
}

void Progress::Put(const std::string& text) {
    // One write, so that the line never shows half drawn; a failure only costs the picture.
    [[maybe_unused]] const ssize_t ignored = ::write(m_fd, text.data(), text.size());
}

void Progress::Draw() {
    if (!m_shown) {
        return;
    }
    const std::string line =
        ProgressText(m_state, std::chrono::steady_clock::now(), TerminalWidth(m_fd));
    Put("\r" + line + "\x1b[K");
    m_drawn = true;
}

void Progress::Clear() {
    if (m_shown && m_drawn) {
        Put("\r\x1b[K");
        m_drawn = false;
    }
}

void Progress::RowWritten(const LogRow& row, ScanKind kind) {
    ++m_state.scans;
    if (kind != ScanKind::Done) {
        ++m_state.failed;
    } else {
        m_state.last = row.readings;
    }
    m_state.reconnecting = false;
    Draw();
}

void Progress::Waiting(SteadyTime when) {
    m_state.reconnecting = false;
    m_state.nextScan = when;
    Draw();
}

void Progress::Reconnecting(int attempt, const std::string& lastFailure, SteadyTime when) {
    m_state.reconnecting = true;
    m_state.attempt = attempt;
    m_state.attemptAt = when;
    m_state.lastFailure = lastFailure;
    Draw();
}

void Progress::Note(const std::string& text) {
    if (m_quiet) {
        return;
    }
    const bool redraw = m_drawn;
    Clear();
    Put("qv5318-log: " + Printable(text) + "\n");
    if (redraw) {
        Draw();
    }
}

void Progress::Tick() {
    Draw();
}

void Progress::BeforeRow() {
    if (m_sharesTerminal) {
        Clear();
    }
}

void Progress::AfterRow() {
    if (m_sharesTerminal) {
        Draw();
    }
}

void Progress::Finish(const std::string& summary) {
    if (!m_shown) {
        return;
    }
    Clear();
    if (!summary.empty()) {
        Put("qv5318-log: " + summary + "\n");
    }
}

} // namespace qvlog
