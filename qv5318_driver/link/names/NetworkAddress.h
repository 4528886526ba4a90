// Network addresses of serial lines: "HOST:PORT" as URLs write them (a name, an IPv4 address, or
// an IPv6 address in brackets), the URL forms of a port value (a scheme of LineKinds.h, then
// HOST:PORT) and VISA's TCPIP SOCKET resource names.
#pragma once

#include "LineKinds.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv5318 {

struct HostPort {
    std::string host; // without brackets: "lab-pi", "192.168.1.20", "fe80::1"
    int port = 0;     // 1 to 65535
};

struct HostPortParse {
    std::optional<HostPort> value;
    std::string problem; // what is wrong, as "has no port after the host", when value is empty
};

// "HOST:PORT": HOST a name (letters, digits, '-', '.', '_'), an IPv4 address or "[IPv6]".
HostPortParse ParseHostPort(std::string_view text);

// "lab-pi:4001", "[fe80::1]:4001", "[fe80::1%25eth0]:4001".
std::string FormatHostPort(const HostPort& address);

// The kind's scheme (LineKinds.h); empty for a serial device.
std::string_view SchemeOf(LineKind kind);

// The kind a value's scheme names (a network row's, any case), or nothing when the text starts
// with none. `rest` gets the text after the scheme.
std::optional<LineKind> NetworkScheme(std::string_view text, std::string_view& rest);

// Whether the text starts like a URL ("name://"), so that an unknown scheme is refused instead of
// being taken for a device path.
bool LooksLikeUrl(std::string_view text);

// "socket://lab-pi:4001".
std::string NetworkUrl(LineKind kind, const HostPort& address);

// A VISA raw socket resource: "TCPIP0::HOST::PORT::SOCKET" or "TCPIP::HOST::PORT::SOCKET" (any
// case; the board number is ignored; an IPv6 HOST in brackets).
struct SocketResourceParse {
    std::optional<HostPort> value;
    bool isTcpip = false; // it starts with TCPIP: a message about it can say what is wrong
    std::string problem;
};

SocketResourceParse ParseSocketResource(std::string_view name);

} // namespace qv5318
