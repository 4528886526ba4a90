#include "ListenAddress.h"

#include <arpa/inet.h>
#include <charconv>

namespace qvsim {
namespace {

std::optional<int> ParsePort(std::string_view text) {
    int port = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 0 ||
        port > 65535) {
        return std::nullopt;
    }
    return port;
}

bool IsAddress(const std::string& text, int family) {
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(family, text.c_str(), buffer) == 1;
}

} // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
    ListenAddress where;
    std::string_view port = text;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || text.substr(close + 1, 1) != ":") {
            return std::nullopt;
        }
        where.address = std::string(text.substr(1, close - 1));
        if (!IsAddress(where.address, AF_INET6)) {
            return std::nullopt;
        }
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        const std::string_view address = text.substr(0, colon);
        if (address == "localhost") {
            where.address = "127.0.0.1";
        } else if (!address.empty()) {
            where.address = std::string(address);
            if (!IsAddress(where.address, AF_INET)) {
                return std::nullopt; // an IPv6 address goes in brackets
            }
        }
        port = text.substr(colon + 1);
    }
    const std::optional<int> number = ParsePort(port);
    if (!number) {
        return std::nullopt;
    }
    where.port = *number;
    return where;
}

bool IsLoopback(const ListenAddress& where) {
    in_addr v4{};
    if (::inet_pton(AF_INET, where.address.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, where.address.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) {
            return true;
        }
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

std::string SocketUrl(const ListenAddress& where) {
    const bool ipv6 = where.address.find(':') != std::string::npos;
    return "socket://" + (ipv6 ? "[" + where.address + "]" : where.address) + ":" +
           std::to_string(where.port);
}

} // namespace qvsim
