// SIGINT, SIGTERM and SIGHUP as stop requests: blocked in every thread and read from a
// signalfd, so that the loop sees them between steps and no driver call is interrupted.
#pragma once

#include <string>

namespace qvlog {

class StopSignals {
public:
    StopSignals() = default;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

    // Call before any thread starts, so that they all inherit the mask. SIGINT and SIGHUP that
    // the caller ignores (nohup, a background job) stay ignored. Returns why it failed, or "".
    std::string Install();

    // Readable while a signal waits to be read.
    int Fd() const { return m_fd; }
    // Reads the signals that came; returns how many stop requests came so far.
    int Drain();
    int Count() const { return m_count; }

private:
    int m_fd = -1;
    int m_count = 0;
};

} // namespace qvlog
