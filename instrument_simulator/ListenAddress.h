// The address --listen serves the line on: "PORT", ":PORT", "ADDRESS:PORT" or "[IPv6]:PORT",
// the loopback address when none is given; port 0 lets the system pick a free one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvsim {

struct ListenAddress {
    std::string address = "127.0.0.1"; // a numeric IPv4 or IPv6 address, without brackets
    int port = 0;
};

std::optional<ListenAddress> ParseListenAddress(std::string_view text);

// Whether only this machine can reach the address: 127.0.0.0/8, ::1 or 127.x mapped into IPv6.
bool IsLoopback(const ListenAddress& where);

// "socket://127.0.0.1:4001" or "socket://[::1]:4001", as a client names the line.
std::string SocketUrl(const ListenAddress& where);

} // namespace qvsim
