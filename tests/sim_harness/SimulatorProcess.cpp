#include "SimulatorProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sim_harness {
namespace {

constexpr const char* kAsrl1 = "QV5318_ASRL1";

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    return {fds[0], fds[1]};
}

} // namespace

const char* SimulatorExecutable() {
    return QV5318_SIM_EXECUTABLE;
}

SimulatorProcess::SimulatorProcess(std::vector<std::string> flags, Asrl1 asrl1,
                                   std::chrono::milliseconds startTimeout) {
    std::string folderTemplate =
        (std::filesystem::temp_directory_path() / "qv5318-sim-XXXXXX").string();
    if (::mkdtemp(folderTemplate.data()) == nullptr) {
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    }
    m_folder = folderTemplate;
    m_linkPath = m_folder + "/port";

    std::vector<std::string> arguments{SimulatorExecutable(), "--link", m_linkPath, "--log"};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    const Pipe out = MakePipe();
    const Pipe err = MakePipe();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out.write);
    ::close(err.write);
    if (spawned != 0) {
        ::close(out.read);
        ::close(err.read);
        m_pid = -1;
        std::filesystem::remove_all(m_folder);
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " +
                                 std::strerror(spawned));
    }
    m_stdoutReader = std::thread([this, fd = out.read] { ReadStdout(fd); });
    m_stderrReader = std::thread([this, fd = err.read] { ReadStderr(fd); });

    const std::optional<std::string> path = WaitForNextPty(startTimeout);
    if (!path) {
        const std::string transcript = Transcript();
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        throw std::runtime_error("qv5318-sim did not announce its terminal; it said: " +
                                 transcript);
    }
    m_ptyPath = *path;
    const bool listens = std::any_of(flags.begin(), flags.end(), [](const std::string& flag) {
        return flag == "--listen" || flag.starts_with("--listen=");
    });
    if (listens) {
        // The line announces its TCP address next; WaitForNextPty takes the lines after it.
        std::optional<std::string> url = WaitForNextPty(startTimeout);
        m_ptyPath = *path;
        if (!url || !url->starts_with("socket://")) {
            const std::string transcript = Transcript();
            Stop();
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
            throw std::runtime_error("qv5318-sim did not announce its TCP address; it said: " +
                                     transcript);
        }
        m_socketUrl = std::move(*url);
    }

    if (asrl1 == Asrl1::PointAtLink) {
        // The driver also reads the user's ports.conf, and a bad line there fails every open:
        // a private, empty configuration folder keeps the tester's own file out of the test.
        m_savedVariables.Set(kAsrl1, m_linkPath);
        m_savedVariables.Set("XDG_CONFIG_HOME", m_folder + "/config");
    }
}

SimulatorProcess::~SimulatorProcess() {
    Stop();
    m_savedVariables.RestoreAll();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void SavedVariables::Set(const std::string& name, const std::string& value) {
    const char* previous = std::getenv(name.c_str());
    m_saved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void SavedVariables::RestoreAll() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second) {
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
    m_saved.clear();
}

Asrl1Is::Asrl1Is(const std::string& value) {
    m_saved.Set(kAsrl1, value);
    m_saved.Set("XDG_CONFIG_HOME", "/nonexistent/config");
}

Asrl1Is::~Asrl1Is() {
    m_saved.RestoreAll();
}

int SimulatorProcess::Stop(int signal) {
    int result = -1;
    if (m_pid > 0) {
        // A pidfd becomes readable when the process ends: wait for that, not in slices.
        // (Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage: the system call.)
        const int exited = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
        ::kill(m_pid, signal);
        pollfd fd{exited, POLLIN, 0};
        int ready = -1;
        while (exited >= 0 && (ready = ::poll(&fd, 1, 10'000)) < 0 && errno == EINTR) {
        }
        const bool ended = ready == 1;
        if (exited >= 0) {
            ::close(exited);
        }
        if (!ended) {
            ::kill(m_pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        if (ended && WIFEXITED(status)) {
            result = WEXITSTATUS(status);
        }
        m_pid = -1;
    }
    if (m_stdoutReader.joinable()) {
        m_stdoutReader.join();
    }
    if (m_stderrReader.joinable()) {
        m_stderrReader.join();
    }
    return result;
}

void SimulatorProcess::ReadStdout(int fd) {
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
        std::lock_guard lock(m_mutex);
        m_partialStdout.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        std::size_t lf = 0;
        while ((lf = m_partialStdout.find('\n')) != std::string::npos) {
            m_stdoutLines.push_back(m_partialStdout.substr(0, lf));
            m_partialStdout.erase(0, lf + 1);
        }
        m_changed.notify_all();
    }
    ::close(fd);
}

void SimulatorProcess::ReadStderr(int fd) {
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
        std::lock_guard lock(m_mutex);
        m_stderr.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        m_changed.notify_all();
    }
    ::close(fd);
}

std::optional<std::string> SimulatorProcess::WaitForNextPty(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return !m_stdoutLines.empty(); })) {
        return std::nullopt;
    }
    std::string path = std::move(m_stdoutLines.front());
    m_stdoutLines.pop_front();
    m_ptyPath = path;
    return path;
}

std::string SimulatorProcess::Transcript() const {
    std::lock_guard lock(m_mutex);
    return m_stderr;
}

namespace {
std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}
} // namespace

bool SimulatorProcess::WaitForTranscript(const std::string& text, std::chrono::milliseconds timeout,
                                         std::size_t times) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return Occurrences(m_stderr, text) >= times; });
}

bool SimulatorProcess::ClearFaults(std::chrono::milliseconds timeout) {
    static const std::string kCleared = "# faults cleared";
    if (m_pid <= 0) {
        return false;
    }
    std::unique_lock lock(m_mutex);
    const std::size_t before = Occurrences(m_stderr, kCleared);
    ::kill(m_pid, SIGUSR1);
    return m_changed.wait_for(lock, timeout,
                              [&] { return Occurrences(m_stderr, kCleared) > before; });
}

} // namespace sim_harness
