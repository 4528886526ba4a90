#include "PtyPort.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace qvsim {
namespace {

std::string Describe(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Whether the master reports a hang-up: no file on the slave side is open.
bool SlaveSideClosed(int master) {
    pollfd fd{master, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLHUP) != 0;
}

} // namespace

PtyPort::PtyPort(int master, int slave, std::string slavePath, int watch)
    : m_master(master), m_slave(slave), m_slavePath(std::move(slavePath)), m_watch(watch) {}

PtyPort::~PtyPort() {
    if (m_watch >= 0) {
        ::close(m_watch);
    }
    ::close(m_master);
    ::close(m_slave);
}

std::unique_ptr<PtyPort> PtyPort::Open(std::string& error) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        error = Describe("cannot open a pseudo-terminal");
        return nullptr;
    }
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error = Describe("cannot unlock the pseudo-terminal");
        ::close(master);
        return nullptr;
    }
    char path[256];
    if (::ptsname_r(master, path, sizeof path) != 0) {
        error = Describe("cannot name the pseudo-terminal");
        ::close(master);
        return nullptr;
    }
    const int slave = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = Describe("cannot open the pseudo-terminal's slave side");
        ::close(master);
        return nullptr;
    }
    // Raw: no echo, no line editing, no LF to CR LF. The client may set its own mode.
    termios mode{};
    if (::tcgetattr(slave, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::cfsetspeed(&mode, B9600);
        ::tcsetattr(slave, TCSANOW, &mode);
    }
    const int flags = ::fcntl(master, F_GETFL);
    ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    // Without inotify the terminal is served all the same.
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0 && ::inotify_add_watch(watch, path, IN_CLOSE) < 0) {
        ::close(watch);
        watch = -1;
    }
    return std::unique_ptr<PtyPort>(new PtyPort(master, slave, path, watch));
}

void PtyPort::DropWaitingInput() const {
    ::tcflush(m_master, TCIFLUSH);
}

bool PtyPort::TakeCloses() {
    if (m_watch < 0) {
        return false;
    }
    char buffer[4096];
    bool closed = false;
    while (::read(m_watch, buffer, sizeof buffer) > 0) {
        closed = true;
    }
    return closed;
}

// Whether a client still has the terminal open, from the terminal itself: with the simulator's
// own slave file closed, the master reports a hang-up exactly when no file on the slave side is
// open. The exclusive mode is lifted first, or a user who is not root could not open the slave
// again; so for the moment the simulator holds none, any client may open it.
PtyPort::Exclusive PtyPort::EndExclusiveIfUnheld() {
    int exclusive = 0;
    if (::ioctl(m_slave, TIOCGEXCL, &exclusive) != 0 || !exclusive) {
        return Exclusive::Off;
    }
    ::ioctl(m_slave, TIOCNXCL);
    ::close(m_slave);
    TakeCloses(); // the simulator's own close, and any before it, which the hang-up shows
    const bool lastClosed = SlaveSideClosed(m_master);
    m_slave = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        return Exclusive::HoldLost;
    }
    if (lastClosed) {
        return Exclusive::Ended;
    }
    ::ioctl(m_slave, TIOCEXCL);
    return Exclusive::StillHeld;
}

// Bytes written to the master reach the slave's line discipline a little later, from a kernel
// work queue, so FIONREAD alone may say 0 before they arrive. Polling the slave first pushes
// them through: after that, no POLLIN means the client has read them.
bool PtyPort::ClientHasReadAll() const {
    pollfd slave{m_slave, POLLIN, 0};
    return ::poll(&slave, 1, 0) == 0 || !(slave.revents & POLLIN);
}

bool PointLink(const std::string& link, const std::string& target, std::string& error) {
    struct stat existing {};
    if (::lstat(link.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        error = "--link " + link + " exists and is not a symbolic link; not replacing it";
        return false;
    }
    const std::string temporary = link + ".new." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), link.c_str()) != 0) {
        error = Describe(("cannot make the link " + link).c_str());
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void RemoveLinkIfPointsTo(const std::string& link, const std::string& target) {
    char buffer[512];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (length > 0 && std::string(buffer, static_cast<std::size_t>(length)) == target) {
        ::unlink(link.c_str());
    }
}

} // namespace qvsim
