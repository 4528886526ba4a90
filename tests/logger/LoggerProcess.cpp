/*
 * Starts the logger as a child process with a controlled environment and chosen descriptors, and
 * collects its exit status. The constructor prepares the argument and environment arrays, forks,
 * executes the program and opens a pidfd on it. Waiting polls that pidfd, reaps the child once and
 * keeps the status, which also tells signalling and the destructor that the pid must no longer be
 * used. RunLogger puts a whole run on top of this with both streams in files, and FindProcess
 * looks up other programs through /proc.
 */
#include "LoggerProcess.h"

#include "TempFolder.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace logger_test {

LoggerProcess::LoggerProcess(const LoggerLaunch& launch) {
    // Everything the child needs is built before fork: after it only system calls.
    std::vector<std::string> arguments{QV5318_LOG_EXECUTABLE};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> environment;
    // Drops inherited QV5318_ variables, so the settings of whoever runs the tests have no effect,
    // and names the launch sets itself, so no name appears twice. A QV5318_ASRL1 given by the
    // launch is added afterwards.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        const std::string name = entry.substr(0, entry.find('='));
        if (!name.starts_with("QV5318_") && launch.environment.count(name) == 0) {
            environment.push_back(entry);
        }
    }
    for (const auto& [name, value] : launch.environment) {
        environment.push_back(name + "=" + value);
    }
    // The arrays point into the strings above, so neither vector of strings may change from here
    // on. execve finds the end of each array by its null pointer.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // Close-on-exec applies to this descriptor but not to the copies dup2 makes, so the program
    // inherits the copies as its standard streams and not the original.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int out = launch.stdoutFd >= 0 ? launch.stdoutFd : devNull;
    const int err = launch.stderrFd >= 0 ? launch.stderrFd : devNull;
    const rlim_t limit = static_cast<rlim_t>(launch.fileSizeLimit.value_or(0));
    const bool limited = launch.fileSizeLimit.has_value();

    m_pid = ::fork();
    if (m_pid < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    // Exit status 127 means that the program could not be executed, the number a shell uses for a
    // command not found.
    if (m_pid == 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (limited) {
            // Soft and hard limit are the same, so the program cannot simply raise its soft limit
            // again.
            const rlimit size{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &size);
        }
        // Signals the test process blocks or ignores are the defaults again for the program.
        sigset_t none;
        // Both the signal mask and ignored signals survive execve. With SIGINT left blocked or
        // ignored, a test's interrupt would not reach the program.
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGINT, SIG_DFL);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(devNull);
    // A pidfd becomes readable when the process ends, which gives Wait a deadline that waitpid
    // does not offer.
    m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
}

LoggerProcess::~LoggerProcess() {
    // Without a status the child has not been reaped, so its pid cannot belong to another process
    // yet. After the kill, Wait reaps it and leaves no zombie.
    if (!m_status && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        Wait(std::chrono::seconds(10));
    }
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
    }
}

void LoggerProcess::Signal(int signal) const {
    if (!m_status && m_pid > 0) {
        ::kill(m_pid, signal);
    }
}

std::optional<int> LoggerProcess::Wait(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so later calls return the stored status.
    if (m_status) {
        return m_status;
    }
    pollfd ended{m_pidfd, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&ended, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
    }
    // poll returns 0 when the time is up; the child is then left alone and can be waited for
    // again.
    if (ready != 1) {
        return std::nullopt;
    }
    int raw = 0;
    ::waitpid(m_pid, &raw, 0);
    m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return m_status;
}

CapturedRun RunLogger(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment,
                      std::chrono::milliseconds timeout) {
    test_files::TempFolder folder;
    const std::string outPath = folder / "stdout";
    const std::string errPath = folder / "stderr";
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    CapturedRun run;
    {
        // The inner scope ends the process before the files are read: a logger still running at
        // the deadline is killed by the destructor, and the status is -99.
        LoggerProcess process({arguments, environment, out, err, std::nullopt});
        run.status = process.Wait(timeout).value_or(-99);
    }
    ::close(out);
    ::close(err);
    run.out = test_files::ReadText(outPath);
    run.err = test_files::ReadText(errPath);
    return run;
}

pid_t FindProcess(const std::string& text) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        // The kernel separates the arguments with NUL bytes, so the text has to lie within one
        // argument. For a process that has ended meanwhile nothing is read, and nothing matches.
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find(text) != std::string::npos) {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return -1;
}

} // namespace logger_test
