// A TCP connection made before a deadline: a non-blocking connect to each address of the host
// in turn (only those: no other host or port is tried), then the socket set up for short lines
// (no Nagle delay) and for a server that dies silently (keep-alive probes after 10 s idle).
#pragma once

#include "HostLookup.h"
#include "Transport.h"

#include <string>
#include <vector>

namespace qv5318 {

struct TcpConnection {
    int fd = -1;           // the connected socket, non-blocking; -1 when none could be made
    bool timedOut = false; // the deadline passed while connecting
    int error = 0;         // the last address's errno otherwise
    std::string address;   // the address that connected, or that failed last
};

TcpConnection ConnectTcp(const std::vector<SocketAddress>& addresses, Deadline deadline);

// Seconds of silence before the first keep-alive probe, seconds between probes, and how many go
// unanswered before the connection counts as lost: a server switched off mid-fetch is found in
// about 25 s even when the fetch may wait for ever.
inline constexpr int kKeepAliveIdleS = 10;
inline constexpr int kKeepAliveIntervalS = 5;
inline constexpr int kKeepAliveProbes = 3;

} // namespace qv5318
