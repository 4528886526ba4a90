/*
 * Parses and formats the network addresses of serial lines. ParseHostPort is the centre: it splits
 * host from port, sends the host to ParseIpv6 or HostProblem, and returns either a value or a
 * problem text. NetworkScheme strips a URL's scheme so that the rest can go to ParseHostPort, and
 * ParseSocketResource rewrites a VISA name as HOST:PORT to pass the same checks. FormatHostPort
 * and NetworkUrl go the other way. Problem texts are sentence parts beginning with a verb, for the
 * caller to put after the offending value.
 */
#include "NetworkAddress.h"

#include "DetailText.h"
#include "NumberText.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdint>

namespace qv5318 {
namespace {

constexpr std::size_t kMaxHostChars = 253; // the longest name DNS can carry

bool IsNameChar(char c) {
    // The cast is needed because isalnum is undefined for a negative char, which a byte above 127
    // can be.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

// The port after the colon: 1 to 65535, digits only.
std::optional<int> ParsePortText(std::string_view text) {
    // Five digits at most, so the sum below cannot overflow an int. Leading zeros count: "04001"
    // is port 4001, but "004001" is refused.
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    int port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

std::string NoSingleHost(std::string_view host) {
    return "has " + Quoted(host, 40) +
           " for a host, which is no single host (a broadcast, multicast or unspecified address)";
}

// An IPv6 address from between brackets, with an optional zone ("fe80::1%eth0", or "%25eth0" as
// a URL escapes the percent sign); empty when it is none. `singleHost` is cleared for the
// unspecified address and multicast ones.
std::optional<std::string> ParseIpv6(std::string_view text, bool& singleHost) {
    std::string_view address = text;
    std::string zone;
    // For "fe80::1%25eth0" the address is "fe80::1", and the rest "25eth0" loses its "25", giving
    // the zone "%eth0". A percent sign with nothing after it is refused.
    if (const std::size_t percent = text.find('%'); percent != std::string_view::npos) {
        address = text.substr(0, percent);
        std::string_view rest = text.substr(percent + 1);
        if (rest.starts_with("25")) {
            rest.remove_prefix(2);
        }
        if (rest.empty()) {
            return std::nullopt;
        }
        for (const char c : rest) {
            if (!IsNameChar(c)) {
                return std::nullopt;
            }
        }
        zone = "%" + std::string(rest);
    }
    in6_addr parsed{};
    // inet_pton needs a terminated string, so the view is copied. INET6_ADDRSTRLEN counts the
    // terminator, hence the >=.
    if (address.empty() || address.size() >= INET6_ADDRSTRLEN ||
        ::inet_pton(AF_INET6, std::string(address).c_str(), &parsed) != 1) {
        return std::nullopt;
    }
    // The address is still returned, so that the caller can tell "no single host" from "not an
    // IPv6 address". The flag is only ever cleared here; the caller must set it to true first.
    if (IN6_IS_ADDR_UNSPECIFIED(&parsed) || IN6_IS_ADDR_MULTICAST(&parsed)) {
        singleHost = false;
    }
    // The spelling is kept as written, not normalised, and the zone is stored with a plain '%'.
    return std::string(address) + zone;
}

// Why `host` cannot be a host name or IPv4 address; empty when it can be.
std::string HostProblem(std::string_view host) {
    if (host.empty()) {
        return "names no host before the port";
    }
    if (host.size() > kMaxHostChars) {
        return "has a host name longer than " + FormatInt(kMaxHostChars) + " characters";
    }
    bool numeric = true;
    for (const char c : host) {
        if (!IsNameChar(c)) {
            return "has " + Quoted(std::string_view(&c, 1)) + " in its host name";
        }
        numeric = numeric && (std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.');
    }
    if (host.front() == '-' || host.front() == '.' || host.find("..") != std::string_view::npos) {
        return "has a host name that is not one (" + Quoted(host, 40) + ")";
    }
    in_addr parsed{};
    // Digits and dots are an IPv4 address, written in full: "127.1" or "4001" would be taken as
    // an address nobody meant.
    if (numeric && ::inet_pton(AF_INET, std::string(host).c_str(), &parsed) != 1) {
        return "has " + Quoted(host, 40) + " for a host, which is not an IPv4 address a.b.c.d";
    }
    if (numeric) {
        // 0.0.0.0 reaches this host's every address, 224/4 is multicast, the last one broadcast.
        const std::uint32_t value = ntohl(parsed.s_addr);
        if (value == 0 || (value >> 28) == 0xE || value == 0xFFFFFFFFU) {
            return NoSingleHost(host);
        }
    }
    return "";
}

} // namespace

// Exactly one of `value` and `problem` is filled on return. Both branches leave `host` checked and
// `rest` starting where the port's colon belongs, so the port is parsed once for both.
HostPortParse ParseHostPort(std::string_view text) {
    HostPortParse result;
    std::string host;
    std::string_view rest;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            result.problem = "has an IPv6 address without its closing ']'";
            return result;
        }
        bool singleHost = true;
        const std::optional<std::string> address = ParseIpv6(text.substr(1, close - 1), singleHost);
        if (!address) {
            result.problem = "has " + Quoted(text.substr(0, close + 1), 48) +
                             " for a host, which is not an IPv6 address";
            return result;
        }
        if (!singleHost) {
            result.problem = NoSingleHost(text.substr(0, close + 1));
            return result;
        }
        host = *address;
        rest = text.substr(close + 1);
    } else {
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            result.problem = "has no port after the host";
            return result;
        }
        // With a second colon it is unclear where the host ends: in "fe80::1:4001" the last group
        // could be address or port. Brackets settle that.
        if (text.find(':', colon + 1) != std::string_view::npos) {
            result.problem = "has an IPv6 address outside brackets";
            return result;
        }
        const std::string problem = HostProblem(text.substr(0, colon));
        if (!problem.empty()) {
            result.problem = problem;
            return result;
        }
        host = std::string(text.substr(0, colon));
        rest = text.substr(colon);
    }
    // Only the bracketed form can fail here, as in "[fe80::1]" or "[fe80::1]4001"; the other
    // branch cut `rest` at a colon.
    if (!rest.starts_with(':')) {
        result.problem = rest.empty() ? "has no port after the host"
                                      : "has " + Quoted(rest, 24) + " where the port's ':' goes";
        return result;
    }
    const std::string_view portText = rest.substr(1);
    std::size_t digits = 0;
    // Counting the leading digits separates the messages: "abc" is not a number, while "4001/x"
    // has a good start and is told about "/x". An empty port passes this step and is refused by
    // ParsePortText.
    while (digits < portText.size() && portText[digits] >= '0' && portText[digits] <= '9') {
        ++digits;
    }
    if (digits < portText.size()) {
        result.problem = digits == 0 ? "has " + Quoted(portText, 24) + " for a port, not a number"
                                     : "has " + Quoted(portText.substr(digits), 24) +
                                           " after the port, which takes nothing after it";
        return result;
    }
    const std::optional<int> port = ParsePortText(portText);
    if (!port) {
        result.problem = portText.empty()
                             ? "has no port after the ':'"
                             : "has port " + Quoted(portText, 12) + ", not one from 1 to 65535";
        return result;
    }
    result.value = HostPort{host, *port};
    return result;
}

std::string FormatHostPort(const HostPort& address) {
    // A colon marks an IPv6 host, since ParseHostPort accepts no colon in a name or IPv4 address.
    if (address.host.find(':') == std::string::npos) {
        return address.host + ":" + FormatInt(address.port);
    }
    // A URL writes an IPv6 zone's percent sign as "%25".
    std::string host = address.host;
    // "fe80::1%eth0" with port 4001 becomes "[fe80::1%25eth0]:4001", which ParseHostPort reads
    // back to the same host.
    if (const std::size_t percent = host.find('%'); percent != std::string::npos) {
        host.insert(percent + 1, "25");
    }
    return "[" + host + "]:" + FormatInt(address.port);
}

std::string_view SchemeOf(LineKind kind) {
    return LineKindOf(kind).scheme;
}

std::optional<LineKind> NetworkScheme(std::string_view text, std::string_view& rest) {
    for (const LineKindRow& row : LineKinds()) {
        const std::string_view scheme = row.scheme;
        // The serial row must be skipped: its empty scheme would match every text. `rest` is a
        // view into `text`, and stays untouched when nothing matches.
        if (row.network && StartsWithIgnoringCase(text, scheme)) {
            rest = text.substr(scheme.size());
            return row.kind;
        }
    }
    return std::nullopt;
}

bool LooksLikeUrl(std::string_view text) {
    const std::size_t separator = text.find("://");
    if (separator == std::string_view::npos || separator == 0) {
        return false;
    }
    for (const char c : text.substr(0, separator)) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return std::isalpha(static_cast<unsigned char>(text.front())) != 0;
}

std::string NetworkUrl(LineKind kind, const HostPort& address) {
    return std::string(SchemeOf(kind)) + FormatHostPort(address);
}

// There are three outcomes: `isTcpip` false for another sort of name, `isTcpip` with a `problem`,
// or `isTcpip` with a `value`.
SocketResourceParse ParseSocketResource(std::string_view name) {
    SocketResourceParse result;
    constexpr std::string_view kPrefix = "TCPIP";
    constexpr std::string_view kSeparator = "::";
    if (!StartsWithIgnoringCase(name, kPrefix)) {
        return result;
    }
    std::string_view rest = name.substr(kPrefix.size());
    std::size_t board = 0;
    while (board < rest.size() && rest[board] >= '0' && rest[board] <= '9') {
        ++board;
    }
    // Up to four board digits may stand before the "::", or none at all.
    if (board > 4 || !rest.substr(board).starts_with(kSeparator)) {
        return result; // not a TCPIP resource at all, as "TCPIPX::..."
    }
    result.isTcpip = true;
    rest.remove_prefix(board + kSeparator.size());
    // The host ends at the next "::", except inside an IPv6 address's brackets.
    std::size_t hostEnd = 0;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        // In "[fe80::1]::4001::SOCKET" the "::" inside the brackets must not end the host; hostEnd
        // is 9, just past the ']'.
        hostEnd = close == std::string_view::npos ? std::string_view::npos : close + 1;
    } else {
        hostEnd = rest.find(kSeparator);
    }
    // npos is tested first, because substr would throw for it.
    if (hostEnd == std::string_view::npos || !rest.substr(hostEnd).starts_with(kSeparator)) {
        result.problem = "names no port: a raw socket is TCPIP0::HOST::PORT::SOCKET";
        return result;
    }
    const std::string_view host = rest.substr(0, hostEnd);
    rest.remove_prefix(hostEnd + kSeparator.size());
    const std::size_t portEnd = rest.find(kSeparator);
    const std::string_view portText = rest.substr(0, portEnd);
    const std::string_view resourceClass =
        portEnd == std::string_view::npos ? std::string_view() : rest.substr(portEnd + 2);
    // The class is everything after the port's "::", so "SOCKET" with more text behind it is
    // refused too.
    if (portEnd == std::string_view::npos || !EqualsIgnoringCase(resourceClass, "SOCKET")) {
        // TCPIP0::HOST::INSTR and its like are VXI-11 or HiSLIP, which this driver does not speak.
        result.problem = "is not a raw socket; this driver opens TCPIP0::HOST::PORT::SOCKET only";
        return result;
    }
    // Joined as HOST:PORT so that a VISA name and a URL obey the same rules. An IPv6 host without
    // brackets is refused there.
    const HostPortParse address = ParseHostPort(std::string(host) + ":" + std::string(portText));
    if (!address.value) {
        result.problem = address.problem;
        return result;
    }
    result.value = address.value;
    return result;
}

} // namespace qv5318
