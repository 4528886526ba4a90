#include "SerialTransport.h"

#include "BaudRates.h"
#include "DetailText.h"
#include "NumberText.h"
#include "PortAccess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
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

SerialOpen OpenFailure(ViStatus status, std::string detail) {
    return SerialOpen{{status, std::move(detail)}, nullptr};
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

} // namespace

namespace {

// What named the port's device, for the parenthesis after it; empty for a device opened by name.
std::string WhatNamedIt(const PortConfig& port) {
    if (!port.origin.empty()) {
        return port.origin;
    }
    if (port.number == 0) {
        return "";
    }
    if (port.fromVariable) {
        return port.variable;
    }
    return "ASRL" + FormatInt(port.number) + "'s default; " + port.variable +
           "=DEVICE[,BAUD] picks another";
}

} // namespace

std::string DescribePort(const PortConfig& port) {
    // A long path is cut in its middle so that the reason after it still fits the message.
    const std::string device = ShortenedInTheMiddle(port.device);
    const std::string namedBy = WhatNamedIt(port);
    return namedBy.empty() ? device : device + " (" + namedBy + ")";
}

SerialOpen SerialTransport::Open(const PortConfig& port) {
    const std::string where = DescribePort(port);
    const std::optional<speed_t> speed = TermiosSpeed(port.baud);
    if (!speed) {
        return OpenFailure(VI_ERROR_INV_RSRC_NAME, "Baud rate " + FormatInt(port.baud) + " of " +
                                                       where + " is not supported.");
    }

    FdGuard fd(::open(port.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return OpenFailure(VI_ERROR_RSRC_NFOUND, where + " does not exist.");
        case EISDIR:
            return OpenFailure(VI_ERROR_RSRC_NFOUND,
                               where + " is a directory, not a serial device.");
        case ENAMETOOLONG:
        case ELOOP:
            return OpenFailure(VI_ERROR_RSRC_NFOUND,
                               where + " cannot be a device: " + ErrnoText(error) + ".");
        case EBUSY:
            return OpenFailure(VI_ERROR_RSRC_BUSY, where + " is in use by another program.");
        case EACCES:
        case EPERM: {
            const UserGroups user = ProcessUserGroups();
            return OpenFailure(VI_ERROR_RSRC_BUSY,
                               NoPermissionText(ShortenedInTheMiddle(port.device),
                                                WhatNamedIt(port), CheckAccess(port.device, user),
                                                user));
        }
        default:
            return OpenFailure(VI_ERROR_IO,
                               "Opening " + where + " failed: " + ErrnoText(error) + ".");
        }
    }

    termios settings{};
    if (::tcgetattr(fd.Get(), &settings) != 0) {
        return OpenFailure(VI_ERROR_RSRC_NFOUND, where + " is not a serial device.");
    }
    // Another session of this process opens its own file description, so flock catches it too.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            return OpenFailure(VI_ERROR_RSRC_BUSY,
                               where + " is in use by another session or program.");
        }
        return OpenFailure(VI_ERROR_IO, "Locking " + where + " failed: " + ErrnoText(error) + ".");
    }
    // A program that holds the line with TIOCEXCL but no lock keeps out every other opener
    // except a privileged one, which would share the line with it and, at close, take the hold
    // away: the line is that program's.
    int exclusive = 0;
    if (::ioctl(fd.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        return OpenFailure(VI_ERROR_RSRC_BUSY,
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
        ::ioctl(fd.Get(), TIOCNXCL);
        return OpenFailure(VI_ERROR_IO,
                           where + " does not take " + FormatInt(port.baud) + " baud 8N1 raw.");
    }
    // Whatever an earlier client left unread would pass for the reply to our first command.
    ::tcflush(fd.Get(), TCIFLUSH);

    FdGuard wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.Get() < 0) {
        ::ioctl(fd.Get(), TIOCNXCL);
        return OpenFailure(VI_ERROR_IO,
                           "No event descriptor for " + where + ": " + ErrnoText(errno) + ".");
    }
    SerialOpen result;
    result.transport.reset(
        new SerialTransport(fd.Release(), wake.Release(), port.device, port.baud));
    return result;
}

SerialTransport::SerialTransport(int fd, int wakeFd, std::string device, int baud)
    : m_fd(fd), m_wakeFd(wakeFd), m_device(std::move(device)), m_baud(baud) {}

SerialTransport::~SerialTransport() {
    // Nothing here can block: no drain of pending output, no command to the instrument.
    ::ioctl(m_fd, TIOCNXCL);
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    ::close(m_wakeFd);
}

void SerialTransport::Interrupt() {
    const eventfd_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

bool SerialTransport::Wait(short events, Deadline deadline, IoResult& result, short& revents) {
    while (true) {
        pollfd fds[2] = {{m_fd, events, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, deadline.RemainingMs());
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = IoError::System;
            result.sysErrno = errno;
            return false;
        }
        if (fds[1].revents != 0) {
            result.error = IoError::Interrupted;
            return false;
        }
        if (ready == 0) {
            result.error = IoError::Timeout;
            return false;
        }
        revents = fds[0].revents;
        return true;
    }
}

IoResult SerialTransport::Write(std::string_view bytes, Deadline deadline) {
    IoResult result;
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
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

IoResult SerialTransport::ReadLine(std::string& line, Deadline deadline) {
    IoResult result;
    char chunk[4096];
    while (true) {
        switch (m_buffer.NextLine(line)) {
        case LineBuffer::Take::Line:
            return result;
        case LineBuffer::Take::TooLong:
            result.error = IoError::TooLong;
            return result;
        case LineBuffer::Take::NoLine:
            break;
        }
        short revents = 0;
        if (!Wait(POLLIN, deadline, result, revents)) {
            result.partial = std::string(m_buffer.Pending());
            return result;
        }
        // With POLLHUP the last bytes may still be readable; read says when they are gone.
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got > 0) {
            m_buffer.Append(std::string_view(chunk, static_cast<std::size_t>(got)));
            continue;
        }
        const int error = errno;
        if (got < 0 && (error == EAGAIN || error == EINTR)) {
            continue;
        }
        result.error = (got == 0 || error == EIO) ? IoError::HangUp : IoError::System;
        result.sysErrno = got == 0 ? 0 : error;
        result.partial = std::string(m_buffer.Pending());
        return result;
    }
}

void SerialTransport::DiscardInput() {
    m_buffer.Clear();
    ::tcflush(m_fd, TCIFLUSH);
    // A pseudo-terminal may keep bytes tcflush does not reach; the descriptor is non-blocking.
    // An instrument that never stops sending could keep this loop going for ever: what arrives
    // after a reply's worth is left for the exchange, which drops it on its own deadline.
    char chunk[4096];
    std::size_t dropped = 0;
    ssize_t got = 0;
    while (dropped <= kMaxReplyBytes && (got = ::read(m_fd, chunk, sizeof chunk)) > 0) {
        dropped += static_cast<std::size_t>(got);
    }
}

} // namespace qv5318
