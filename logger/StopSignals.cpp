#include "StopSignals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/signalfd.h>
#include <unistd.h>

namespace qvlog {
namespace {

bool Ignored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

StopSignals::~StopSignals() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::string StopSignals::Install() {
    // A closed pipe or a file size limit is a failed write, reported as such, not a death.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    for (int signal : {SIGINT, SIGHUP}) {
        if (!Ignored(signal)) {
            sigaddset(&set, signal);
        }
    }
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
        return "cannot block the stop signals";
    }
    m_fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_fd < 0) {
        return std::string("cannot take the stop signals: ") + std::strerror(errno);
    }
    return "";
}

int StopSignals::Drain() {
    signalfd_siginfo info{};
    while (m_fd >= 0 && ::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        ++m_count;
    }
    return m_count;
}

} // namespace qvlog
