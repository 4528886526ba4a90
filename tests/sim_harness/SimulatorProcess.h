// Runs the simulated instrument for one test: starts qv5318-sim with the given flags, --log and
// a --link in a private folder, waits for the terminal's path on its first line of output (and,
// with --listen, for its TCP address on the second), collects its transcript (standard error)
// and stops it when destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace sim_harness {

enum class Asrl1 {
    Leave,       // QV5318_ASRL1 stays as it is
    PointAtLink, // QV5318_ASRL1 names the link and XDG_CONFIG_HOME an empty private folder
                 // while the simulator lives; both are restored afterwards
};

// Environment variables set for a while, each put back as it was.
class SavedVariables {
public:
    void Set(const std::string& name, const std::string& value);
    void RestoreAll();

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// While it lives, QV5318_ASRL1 is `value` and XDG_CONFIG_HOME names no folder, so no
// ports.conf of the tester's is read; both are put back afterwards.
class Asrl1Is {
public:
    explicit Asrl1Is(const std::string& value);
    Asrl1Is(const Asrl1Is&) = delete;
    Asrl1Is& operator=(const Asrl1Is&) = delete;
    ~Asrl1Is();

private:
    SavedVariables m_saved;
};

class SimulatorProcess {
public:
    // Throws std::runtime_error, with the simulator's own output, when it does not announce
    // its terminal within `startTimeout`.
    explicit SimulatorProcess(std::vector<std::string> flags, Asrl1 asrl1 = Asrl1::Leave,
                              std::chrono::milliseconds startTimeout = std::chrono::seconds(10));
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;
    ~SimulatorProcess();

    // The terminal it serves now, and the link that always points at it.
    const std::string& PtyPath() const { return m_ptyPath; }
    const std::string& LinkPath() const { return m_linkPath; }
    // With --listen among the flags: the line's TCP address, "socket://127.0.0.1:PORT".
    const std::string& SocketUrl() const { return m_socketUrl; }

    // After a hang-up the simulator announces a new terminal; waits for it.
    std::optional<std::string> WaitForNextPty(std::chrono::milliseconds timeout);

    // Everything it wrote to standard error so far (the transcript with --log).
    std::string Transcript() const;
    // Waits until the transcript contains `text` (`times` times or more).
    bool WaitForTranscript(const std::string& text, std::chrono::milliseconds timeout,
                           std::size_t times = 1) const;

    // SIGUSR1: the simulator drops its injected faults; true once it says it has.
    bool ClearFaults(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Sends `signal` (SIGTERM unless told), then waits up to 10 s; returns the exit status, or
    // -1 when it had to be killed or ended by a signal.
    int Stop(int signal = SIGTERM);
    bool Running() const { return m_pid > 0; }

private:
    void ReadStdout(int fd);
    void ReadStderr(int fd);

    pid_t m_pid = -1;
    std::string m_folder;
    std::string m_linkPath;
    std::string m_ptyPath;
    std::string m_socketUrl;
    SavedVariables m_savedVariables;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<std::string> m_stdoutLines;
    std::string m_partialStdout;
    std::string m_stderr;
    std::thread m_stdoutReader;
    std::thread m_stderrReader;
};

// The simulator executable this harness runs.
const char* SimulatorExecutable();

} // namespace sim_harness
