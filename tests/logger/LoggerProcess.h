// Runs qv5318-log for a test: its arguments, its own environment (the driver's port variables
// and configuration folder only as the test sets them), standard output and error into the
// descriptors given, and an optional file size limit; waits for it with a deadline.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace logger_test {

struct LoggerLaunch {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment; // added to the test's, less QV5318_*
    int stdoutFd = -1;                              // -1: /dev/null
    int stderrFd = -1;
    std::optional<long> fileSizeLimit; // RLIMIT_FSIZE in bytes
};

class LoggerProcess {
public:
    explicit LoggerProcess(const LoggerLaunch& launch);
    LoggerProcess(const LoggerProcess&) = delete;
    LoggerProcess& operator=(const LoggerProcess&) = delete;
    ~LoggerProcess(); // kills it if it still runs

    void Signal(int signal) const;
    // The exit status, -1 for a death by signal, or nullopt when it still runs at the deadline.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_pidfd = -1;
    std::optional<int> m_status;
};

// Polls `done` every 20 ms until it holds or the timeout passes; returns whether it held.
template <typename Done> bool WaitFor(Done done, std::chrono::milliseconds timeout);

// Standard streams of a run into files of a folder.
struct CapturedRun {
    int status = -99;
    std::string out;
    std::string err;
};
// Runs the logger to its end (at most `timeout`) with both streams into files.
CapturedRun RunLogger(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The process id of a running program whose command line holds `text`, or -1.
pid_t FindProcess(const std::string& text);

} // namespace logger_test

#include <thread>

template <typename Done> bool logger_test::WaitFor(Done done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
