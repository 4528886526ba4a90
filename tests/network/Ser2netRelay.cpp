#include "Ser2netRelay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace network_test {
namespace {

// The socket inodes a process holds, from its descriptors in /proc.
std::set<std::string> SocketInodes(pid_t pid) {
    std::set<std::string> inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    if (fds == nullptr) {
        return inodes;
    }
    while (const dirent* fd = ::readdir(fds)) {
        char target[128];
        const ssize_t length =
            ::readlink((folder + "/" + fd->d_name).c_str(), target, sizeof target - 1);
        if (length > 0) {
            const std::string link(target, static_cast<std::size_t>(length));
            if (link.starts_with("socket:[")) {
                inodes.insert(link.substr(8, link.size() - 9));
            }
        }
    }
    ::closedir(fds);
    return inodes;
}

// The port the process listens on, from the kernel's TCP table: 0 while it listens on none.
int ListeningPort(pid_t pid) {
    const std::set<std::string> inodes = SocketInodes(pid);
    for (const char* table : {"tcp", "tcp6"}) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            if (state == "0A" && inodes.contains(inode)) { // 0A: LISTEN
                return static_cast<int>(
                    std::strtol(local.substr(local.find(':') + 1).c_str(), nullptr, 16));
            }
        }
    }
    return 0;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string Ser2netProgram() {
    for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return "";
}

Ser2netRelay::Ser2netRelay(Mode mode, std::string device, int baud)
    : m_mode(mode), m_device(std::move(device)), m_baud(baud) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "qv5318-ser2net-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    }
    m_folder = folder;
    try {
        Start();
    } catch (...) {
        std::filesystem::remove_all(m_folder);
        throw;
    }
}

Ser2netRelay::~Ser2netRelay() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string Ser2netRelay::Url() const {
    return std::string(m_mode == Mode::Raw ? "socket://" : "rfc2217://") +
           "127.0.0.1:" + std::to_string(m_port);
}

void Ser2netRelay::WriteConfig() const {
    std::ofstream config(m_folder + "/ser2net.yaml");
    // Port 0 lets the system pick a free port the first time; a restart takes the same one.
    config << "%YAML 1.1\n---\n"
           << "connection: &qv5318\n"
           << "    accepter: " << (m_mode == Mode::Rfc2217 ? "telnet(rfc2217)," : "")
           << "tcp,127.0.0.1," << m_port << "\n"
           << "    connector: serialdev," << m_device << "," << m_baud << "n81,local\n";
}

void Ser2netRelay::Start() {
    const std::string program = Ser2netProgram();
    if (program.empty()) {
        throw std::runtime_error("ser2net is not installed (apt-get install ser2net; "
                                 "scripts/test installs it)");
    }
    WriteConfig();
    const std::string config = m_folder + "/ser2net.yaml";
    const std::string pidFile = m_folder + "/ser2net.pid";
    const std::string output = m_folder + "/ser2net.out";
    // -n: in the foreground, -u: no UUCP lock files (which need root).
    std::vector<std::string> arguments{program, "-n", "-u", "-c", config, "-P", pidFile};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
    }
    // Wait for the event that matters: its socket listening, as the kernel's table shows it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        if (const int port = ListeningPort(m_pid); port != 0) {
            m_port = port;
            return;
        }
        int status = 0;
        const bool ended = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
        if (ended || std::chrono::steady_clock::now() > giveUp) {
            if (!ended) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
            }
            m_pid = -1;
            throw std::runtime_error("ser2net did not listen; it said: " + ReadAll(output));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Ser2netRelay::Kill() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

void Ser2netRelay::Restart() {
    Kill();
    Start();
}

std::string Ser2netRelay::Output() const {
    return ReadAll(m_folder + "/ser2net.out");
}

} // namespace network_test
