#include "TcpListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvsim {
namespace {

std::string Describe(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string PeerText(const sockaddr_storage& peer) {
    char text[INET6_ADDRSTRLEN] = "";
    int port = 0;
    if (peer.ss_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(peer);
        ::inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text);
        port = ntohs(ipv4.sin_port);
    } else if (peer.ss_family == AF_INET6) {
        const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(peer);
        ::inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text);
        port = ntohs(ipv6.sin6_port);
    }
    return std::string(text) + ":" + std::to_string(port);
}

} // namespace

std::unique_ptr<TcpListener> TcpListener::Open(ListenAddress where, std::string& error) {
    sockaddr_storage address{};
    socklen_t length = 0;
    const bool ipv6 = where.address.find(':') != std::string::npos;
    if (ipv6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(static_cast<std::uint16_t>(where.port));
        ::inet_pton(AF_INET6, where.address.c_str(), &in6.sin6_addr);
        length = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(address);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(static_cast<std::uint16_t>(where.port));
        ::inet_pton(AF_INET, where.address.c_str(), &in4.sin_addr);
        length = sizeof in4;
    }
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = Describe("cannot open a TCP socket");
        return nullptr;
    }
    const int on = 1;
    // A restart may listen again at once, while the last connection's end lingers.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd, 4) != 0) {
        error = Describe("cannot listen on " + SocketUrl(where));
        ::close(fd);
        return nullptr;
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    where.port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                            : reinterpret_cast<sockaddr_in&>(address).sin_port);
    return std::unique_ptr<TcpListener>(new TcpListener(fd, std::move(where)));
}

TcpListener::TcpListener(int listen, ListenAddress where)
    : m_listen(listen), m_where(std::move(where)) {}

TcpListener::~TcpListener() {
    DropClient();
    ::close(m_listen);
}

std::string TcpListener::Accept() {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        return ""; // gone before it was taken
    }
    if (m_client >= 0) {
        ::close(fd);
        return "network client " + PeerText(peer) + " turned away: the line has one already";
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_client = fd;
    return "network client " + PeerText(peer);
}

void TcpListener::DropClient() {
    if (m_client >= 0) {
        ::close(m_client);
        m_client = -1;
    }
}

bool TcpListener::ClientHasReadAll() const {
    int unacknowledged = 0;
    return m_client < 0 || ::ioctl(m_client, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0;
}

void TcpListener::DropWaitingInput() const {
    if (m_client < 0) {
        return;
    }
    char chunk[4096];
    while (::recv(m_client, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
    }
}

} // namespace qvsim
