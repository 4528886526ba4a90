// What a person watching sees on standard error: on a terminal, one status line rewritten in
// place (scans done, failures, the next scan, the last readings); notes of a lost and a
// regained connection as lines of their own, unless quiet.
#pragma once

#include "LogLoop.h"

#include <optional>
#include <string>
#include <vector>

namespace qvlog {

struct ProgressState {
    std::vector<int> channels;
    std::int64_t scans = 0;
    std::int64_t failed = 0;
    std::vector<std::optional<double>> last; // the last readings that came
    std::optional<SteadyTime> nextScan;
    // While the connection is being got back: the attempt, when it comes, why the last failed.
    bool reconnecting = false;
    int attempt = 0;
    SteadyTime attemptAt{};
    std::string lastFailure;
};

// The status line for `now`, at most `width` characters (UTF-8 characters counted as one).
std::string ProgressText(const ProgressState& state, SteadyTime now, std::size_t width);

class Progress final : public LoopObserver {
public:
    // `fd` is standard error; the line shows only when it is a terminal and not `quiet`.
    // `sharesTerminal`: the rows go to the same terminal, so the line steps aside for each.
    Progress(int fd, std::vector<int> channels, bool quiet, bool sharesTerminal);

    void RowWritten(const LogRow& row, ScanKind kind) override;
    void Waiting(SteadyTime when) override;
    void Reconnecting(int attempt, const std::string& lastFailure, SteadyTime when) override;
    void Note(const std::string& text) override;

    // Redraws the line (its countdown); called each second while waiting.
    void Tick();
    // Around a row written to the same terminal.
    void BeforeRow();
    void AfterRow();
    // Takes the line away and, on a terminal, leaves `summary` (if any) in its place.
    void Finish(const std::string& summary);

    bool Shown() const { return m_shown; }

private:
    void Draw();
    void Clear();
    void Put(const std::string& text);

    int m_fd;
    bool m_shown;
    bool m_quiet;
    bool m_sharesTerminal;
    bool m_drawn = false;
    ProgressState m_state;
};

} // namespace qvlog
