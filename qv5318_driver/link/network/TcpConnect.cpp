#include "TcpConnect.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv5318 {
namespace {

void SetUpSocket(int fd) {
    const int on = 1;
    // Each command is one short line, and the reply waits for it: send it at once.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleS, sizeof kKeepAliveIdleS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalS, sizeof kKeepAliveIntervalS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof kKeepAliveProbes);
}

// Waits for a connect in progress; 0 when it is made, else the errno (ETIMEDOUT for the deadline).
int AwaitConnect(int fd, Deadline deadline) {
    while (true) {
        pollfd waiting{fd, POLLOUT, 0};
        const int ready = ::poll(&waiting, 1, deadline.RemainingMs());
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return errno;
        }
        if (ready == 0) {
            return ETIMEDOUT;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            return errno;
        }
        return error;
    }
}

} // namespace

TcpConnection ConnectTcp(const std::vector<SocketAddress>& addresses, Deadline deadline) {
    TcpConnection connection;
    for (const SocketAddress& address : addresses) {
        connection.address = address.text;
        const int fd = ::socket(address.storage.ss_family,
                                SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) {
            connection.error = errno;
            continue;
        }
        int error = 0;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) !=
            0) {
            error = errno;
            if (error == EINPROGRESS || error == EINTR) {
                error = AwaitConnect(fd, deadline);
                connection.timedOut = error == ETIMEDOUT && deadline.RemainingMs() == 0;
            }
        }
        if (error == 0) {
            SetUpSocket(fd);
            connection.fd = fd;
            connection.error = 0;
            return connection;
        }
        ::close(fd);
        connection.error = error;
        if (connection.timedOut) {
            return connection; // the time is spent: the other addresses get none
        }
    }
    return connection;
}

} // namespace qv5318
