// The addresses of a network line's host, found before a deadline. A numeric address is taken as
// it is; a name is looked up by the system's resolver in a thread of its own, since getaddrinfo
// may block far longer than any reply may take, and the caller stops waiting at its deadline.
#pragma once

#include "NetworkAddress.h"
#include "Transport.h"

#include <functional>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace qv5318 {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    std::string text; // "192.168.1.20", "fe80::1", for messages
};

// What a resolver found: getaddrinfo's code (0 when it found addresses) and the addresses.
struct LookupAnswer {
    int code = 0;
    int sysErrno = 0; // for EAI_SYSTEM
    std::vector<SocketAddress> addresses;
};

// Looks up a host name's TCP addresses for `port`; may block.
using HostResolver = std::function<LookupAnswer(const std::string& host, int port)>;

struct HostLookup {
    enum class Result {
        Found,
        Unknown,  // the name service says there is no such host
        NoAnswer, // the name service did not answer (EAI_AGAIN)
        TimedOut, // the deadline passed first
        NoSingle, // it names only broadcast, multicast or unspecified addresses
        Failed,   // any other failure of the lookup
    };
    Result result = Result::Failed;
    std::vector<SocketAddress> addresses; // for Found: every address of the host, in order
    std::string reason;                   // the resolver's words, or the address for NoSingle
};

HostLookup LookUpHost(const HostPort& address, Deadline deadline);

// Whether the address names one host: not a broadcast, multicast or unspecified address, which
// would reach hosts the configuration did not name.
bool NamesOneHost(const SocketAddress& address);

// The system's resolver (getaddrinfo), or the one tests set; SetHostResolver({}) restores it.
void SetHostResolver(HostResolver resolver);
LookupAnswer SystemResolver(const std::string& host, int port);

} // namespace qv5318
