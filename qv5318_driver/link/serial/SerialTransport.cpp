#include "SerialTransport.h"

#include "BaudRates.h"
#include "DetailText.h"
#include "Messages.h"
#include "NumberText.h"
#include "PortAccess.h"
#include "PortDescription.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace qv5318 {
namespace {

// Closes a descriptor unless released; keeps the failure paths of Open short.
class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// `detail` names the device (as DescribePort does) and says why. The message gives the cause's
// words first, or `todo` where the failure knows better what to do; then the detail (or `told`),
// with what named the device moved to its end, so that a message cut to its size keeps the
// reason.
SerialOpen OpenFailure(const PortConfig& port, Cause cause, std::string detail,
                       std::string_view todo = {}, std::string told = {}) {
    SerialOpen failed;
    failed.status = WordingOf(cause).status;
    if (told.empty()) {
        told = detail;
    }
    const std::string namedBy = WhatNamedIt(port);
    if (const std::size_t at = told.find(" (" + namedBy + ")");
        !namedBy.empty() && at != std::string::npos) {
        told.erase(at, namedBy.size() + 3);
        told += " (" + namedBy + ")";
    }
    failed.message = Explain(cause, told, todo);
    failed.detail = std::move(detail);
    return failed;
}

void MakeRaw(termios& settings, speed_t speed) {
    cfmakeraw(&settings); // 8 data bits, no parity, no echo, no translation of CR or LF
    settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
}

bool SettingsTook(const termios& wanted, const termios& actual) {
    constexpr tcflag_t kControl = CSIZE | PARENB | CSTOPB | CLOCAL | CREAD | CRTSCTS;
    constexpr tcflag_t kInput = IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK;
    constexpr tcflag_t kLocal = ICANON | ECHO | ISIG | IEXTEN;
    return (wanted.c_cflag & kControl) == (actual.c_cflag & kControl) &&
           (wanted.c_iflag & kInput) == (actual.c_iflag & kInput) &&
           (wanted.c_lflag & kLocal) == (actual.c_lflag & kLocal) &&
           (wanted.c_oflag & OPOST) == (actual.c_oflag & OPOST) &&
           cfgetispeed(&wanted) == cfgetispeed(&actual) &&
           cfgetospeed(&wanted) == cfgetospeed(&actual);
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// Why open(2) of the port's device failed, as a status and the words for it.
SerialOpen OpenErrorFailure(int error, const PortConfig& port) {
    const std::string where = DescribePort(port);
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return OpenFailure(port, Cause::NoSuchPort, where + " does not exist.");
    case EISDIR:
        return OpenFailure(port, Cause::NotASerialDevice, where + " is a directory.");
    case ENAMETOOLONG:
    case ELOOP:
        return OpenFailure(port, Cause::NoSuchPort,
                           where + " cannot be a device: " + ErrnoText(error) + ".");
    case EBUSY:
        return OpenFailure(port, Cause::PortBusy,
                           where + " is in use by another session or program.");
    case EACCES:
    case EPERM: {
        const UserGroups user = ProcessUserGroups();
        const PortAccess access = CheckAccess(port.device, user);
        std::string advice = AccessAdvice(access, user) + ".";
        advice.front() =
            static_cast<char>(std::toupper(static_cast<unsigned char>(advice.front())));
        return OpenFailure(
            port, Cause::NoPermission,
            NoPermissionText(Printable(port.device, 64), WhatNamedIt(port), access, user), advice,
            "It is " + where + ".");
    }
    default:
        return OpenFailure(port, Cause::PortFailed,
                           "Opening " + where + " failed: " + ErrnoText(error) + ".");
    }
}

} // namespace

SerialOpen SerialTransport::Open(const PortConfig& port) {
    const std::string where = DescribePort(port);
    const std::optional<speed_t> speed = TermiosSpeed(port.baud);
    if (!speed) {
        return OpenFailure(port, Cause::PortSetWrongly,
                           "Baud rate " + FormatInt(port.baud) + " of " + where +
                               " is not supported.");
    }

    FdGuard fd(::open(port.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        return OpenErrorFailure(errno, port);
    }

    termios settings{};
    if (::tcgetattr(fd.Get(), &settings) != 0) {
        return OpenFailure(port, Cause::NotASerialDevice, where + " is not a serial device.");
    }
    // Another session of this process opens its own file description, so flock catches it too.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            return OpenFailure(port, Cause::PortBusy,
                               where + " is in use by another session or program.");
        }
        return OpenFailure(port, Cause::PortFailed,
                           "Locking " + where + " failed: " + ErrnoText(error) + ".");
    }
    // A program that holds the line with TIOCEXCL but no lock keeps out every other opener
    // except a privileged one, which would share the line with it and, at close, take the hold
    // away: the line is that program's.
    int exclusive = 0;
    if (::ioctl(fd.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        return OpenFailure(port, Cause::PortBusy,
                           where +
                               " is in use by another program (it holds the line exclusively).");
    }
    // Keeps out programs that open the line without locking it.
    ::ioctl(fd.Get(), TIOCEXCL);

    termios wanted = settings;
    MakeRaw(wanted, *speed);
    termios actual{};
    if (::tcsetattr(fd.Get(), TCSANOW, &wanted) != 0 || ::tcgetattr(fd.Get(), &actual) != 0 ||
        !SettingsTook(wanted, actual)) {
        ::tcsetattr(fd.Get(), TCSANOW, &settings);
        ::ioctl(fd.Get(), TIOCNXCL);
        return OpenFailure(port, Cause::PortFailed,
                           where + " does not take " + FormatInt(port.baud) + " baud 8N1 raw.");
    }
    // Whatever an earlier client left unread would pass for the reply to our first command.
    ::tcflush(fd.Get(), TCIFLUSH);

    FdGuard wake(OpenWakeEvent());
    if (wake.Get() < 0) {
        ::tcsetattr(fd.Get(), TCSANOW, &settings);
        ::ioctl(fd.Get(), TIOCNXCL);
        return OpenFailure(port, Cause::PortFailed,
                           "No event descriptor for " + where + ": " + ErrnoText(errno) + ".");
    }
    SerialOpen result;
    result.transport.reset(
        new SerialTransport(fd.Release(), wake.Release(), port.device, port.baud, settings));
    return result;
}

SerialTransport::SerialTransport(int fd, int wakeFd, const std::string& device, int baud,
                                 const termios& found)
    : DescriptorTransport(fd, wakeFd, Printable(device, std::string::npos), baud), m_found(found) {}

SerialTransport::~SerialTransport() {
    // The line goes back to the settings it was found with, every flag and the speed, once the
    // bytes still on their way have left at the rate they were written at (flow control is off,
    // so that takes their wire time). No command goes to the instrument. The descriptors close
    // after this.
    ::tcsetattr(Fd(), TCSADRAIN, &m_found);
    ::ioctl(Fd(), TIOCNXCL);
    ::flock(Fd(), LOCK_UN);
}

IoResult SerialTransport::Write(std::string_view bytes, Deadline deadline) {
    IoResult result;
    while (!bytes.empty()) {
        const ssize_t written = ::write(Fd(), bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        const int error = errno;
        if (written < 0 && error == EINTR) {
            continue;
        }
        if (written < 0 && error != EAGAIN) {
            result.error = (error == EIO || error == EPIPE) ? IoError::HangUp : IoError::System;
            result.sysErrno = error;
            return result;
        }
        short revents = 0;
        if (!Wait(POLLOUT, deadline, result, revents)) {
            return result;
        }
        if ((revents & (POLLHUP | POLLERR)) != 0 && (revents & POLLOUT) == 0) {
            result.error = IoError::HangUp;
            return result;
        }
    }
    return result;
}

bool SerialTransport::ReadMore(Deadline deadline, IoResult& result) {
    short revents = 0;
    if (!Wait(POLLIN, deadline, result, revents)) {
        return false;
    }
    // With POLLHUP the last bytes may still be readable; read says when they are gone.
    char chunk[4096];
    const ssize_t got = ::read(Fd(), chunk, sizeof chunk);
    if (got > 0) {
        Buffer().Append(std::string_view(chunk, static_cast<std::size_t>(got)));
        return true;
    }
    const int error = errno;
    if (got < 0 && (error == EAGAIN || error == EINTR)) {
        return true;
    }
    result.error = (got == 0 || error == EIO) ? IoError::HangUp : IoError::System;
    result.sysErrno = got == 0 ? 0 : error;
    return false;
}

void SerialTransport::DiscardInput() {
    Buffer().Clear();
    ::tcflush(Fd(), TCIFLUSH);
    // A pseudo-terminal may keep bytes tcflush does not reach; the descriptor is non-blocking.
    // An instrument that never stops sending could keep this loop going for ever: what arrives
    // after a reply's worth is left for the exchange, which drops it on its own deadline.
    char chunk[4096];
    std::size_t dropped = 0;
    ssize_t got = 0;
    while (dropped <= kMaxReplyBytes && (got = ::read(Fd(), chunk, sizeof chunk)) > 0) {
        dropped += static_cast<std::size_t>(got);
    }
}

} // namespace qv5318
