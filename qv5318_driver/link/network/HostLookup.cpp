/*
 * Turns a host and port into addresses to connect to, in two stages: a resolver yields a
 * LookupAnswer, then LookUpHost sorts its code and addresses into a HostLookup. Numeric hosts are
 * resolved on the caller's thread. Names go to a detached thread that shares a PendingLookup with
 * the waiting caller, and either side may finish first. The resolver is a process-wide setting
 * behind a mutex, copied for each lookup, so that replacing it does not disturb one under way.
 */
#include "HostLookup.h"

#include "NumberText.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <thread>

namespace qv5318 {
namespace {

std::mutex g_resolverMutex;
HostResolver g_resolver;

// Returns a copy so that the mutex is not held while a lookup blocks. An empty g_resolver means
// SystemResolver.
HostResolver CurrentResolver() {
    const std::lock_guard lock(g_resolverMutex);
    return g_resolver ? g_resolver : HostResolver(SystemResolver);
}

// Any family but IPv4 and IPv6 gives an empty text.
std::string AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                    sizeof text);
    } else if (address->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                    sizeof text);
    }
    return text;
}

LookupAnswer Resolve(const std::string& host, int port, int flags) {
    addrinfo hints{};
    // Both IPv4 and IPv6 are asked for. Fixing the socket type and protocol keeps getaddrinfo from
    // listing the same address once for each type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The port is passed as digits, so no service name has to be looked up.
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    LookupAnswer answer;
    answer.code = ::getaddrinfo(host.c_str(), FormatInt(port).c_str(), &hints, &found);
    // errno means something only for EAI_SYSTEM, and it must be read before another call can
    // change it.
    answer.sysErrno = answer.code == EAI_SYSTEM ? errno : 0;
    for (const addrinfo* entry = found; answer.code == 0 && entry != nullptr;
         entry = entry->ai_next) {
        if (entry->ai_addrlen > sizeof(sockaddr_storage)) {
            continue;
        }
        SocketAddress address;
        // Copied, because freeaddrinfo below releases the list the entry points into.
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        address.text = AddressText(entry->ai_addr);
        answer.addresses.push_back(std::move(address));
    }
    if (found != nullptr) {
        ::freeaddrinfo(found);
    }
    return answer;
}

// "fe80::1%eth0" is tested as "fe80::1"; without a '%' find returns npos and substr keeps the
// whole text. The zone is cut for this test only: Resolve still gets the full host.
bool IsNumeric(const std::string& host) {
    in6_addr ipv6{};
    in_addr ipv4{};
    const std::string address = host.substr(0, host.find('%')); // without an IPv6 zone
    return ::inet_pton(AF_INET, address.c_str(), &ipv4) == 1 ||
           ::inet_pton(AF_INET6, address.c_str(), &ipv6) == 1;
}

// The state a lookup thread shares with its caller, who may have stopped waiting.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    LookupAnswer answer;
};

// Runs `resolver` in a thread of its own and waits for it until the deadline. A lookup that
// outlasts it finishes unwatched and frees what it found.
std::optional<LookupAnswer> ResolveBefore(HostResolver resolver, const std::string& host, int port,
                                          Deadline deadline) {
    // Owned by both the thread and the caller. A local object would be gone when a late lookup
    // writes its answer after the caller has timed out; for the same reason the thread copies
    // `host`.
    auto pending = std::make_shared<PendingLookup>();
    std::thread([pending, resolver = std::move(resolver), host, port] {
        // Runs before the mutex is taken. The caller needs that mutex to return from its wait, so
        // a lookup holding it would keep the caller past the deadline.
        LookupAnswer answer = resolver(host, port);
        const std::lock_guard lock(pending->mutex);
        pending->answer = std::move(answer);
        pending->finished = true;
        pending->done.notify_all();
    }).detach();
    std::unique_lock lock(pending->mutex);
    // The flag covers an answer that arrives before the wait begins, and wake-ups without cause.
    const auto finished = [&pending] { return pending->finished; };
    if (deadline.IsNever()) {
        pending->done.wait(lock, finished);
    } else if (!pending->done.wait_for(lock, std::chrono::milliseconds(deadline.RemainingMs()),
                                       finished)) {
        return std::nullopt;
    }
    // Still under the lock, and the thread writes the answer just once, before it sets `finished`,
    // so it can be moved out.
    return std::move(pending->answer);
}

} // namespace

LookupAnswer SystemResolver(const std::string& host, int port) {
    return Resolve(host, port, 0);
}

void SetHostResolver(HostResolver resolver) {
    const std::lock_guard lock(g_resolverMutex);
    g_resolver = std::move(resolver);
}

bool NamesOneHost(const SocketAddress& address) {
    if (address.storage.ss_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address.storage);
        const std::uint32_t value = ntohl(ipv4.sin_addr.s_addr);
        // 0.0.0.0 reaches this host's every address, 224/4 is multicast, the last one broadcast.
        return value != 0 && (value >> 28) != 0xE && value != 0xFFFFFFFFU;
    }
    if (address.storage.ss_family == AF_INET6) {
        const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address.storage);
        return !IN6_IS_ADDR_UNSPECIFIED(&ipv6.sin6_addr) && !IN6_IS_ADDR_MULTICAST(&ipv6.sin6_addr);
    }
    return false;
}

// The deadline bounds only the lookup of a name. `reason` stays empty on a timeout, and on
// success.
HostLookup LookUpHost(const HostPort& address, Deadline deadline) {
    HostLookup lookup;
    std::optional<LookupAnswer> answer;
    if (IsNumeric(address.host)) {
        // An address needs no name service and cannot block.
        answer = Resolve(address.host, address.port, AI_NUMERICHOST);
    } else {
        answer = ResolveBefore(CurrentResolver(), address.host, address.port, deadline);
    }
    if (!answer) {
        lookup.result = HostLookup::Result::TimedOut;
        return lookup;
    }
    switch (answer->code) {
    case 0:
        break;
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        lookup.result = HostLookup::Result::Unknown;
        lookup.reason = ::gai_strerror(answer->code);
        return lookup;
    case EAI_AGAIN:
        lookup.result = HostLookup::Result::NoAnswer;
        lookup.reason = ::gai_strerror(answer->code);
        return lookup;
    default:
        lookup.result = HostLookup::Result::Failed;
        // For EAI_SYSTEM the cause is in errno, saved by the thread that made the call, since
        // errno is separate for each thread.
        lookup.reason = answer->code == EAI_SYSTEM ? std::strerror(answer->sysErrno)
                                                   : ::gai_strerror(answer->code);
        return lookup;
    }
    for (SocketAddress& found : answer->addresses) {
        if (NamesOneHost(found)) {
            lookup.addresses.push_back(std::move(found));
        } else if (lookup.reason.empty()) {
            lookup.reason = found.text;
        }
    }
    if (lookup.addresses.empty()) {
        // No address at all counts as an unknown host; addresses that were all rejected give
        // NoSingle, with the first of them as the reason.
        lookup.result =
            answer->addresses.empty() ? HostLookup::Result::Unknown : HostLookup::Result::NoSingle;
        return lookup;
    }
    // One address may have been rejected beside the good ones; its text is no reason once the
    // lookup succeeds.
    lookup.reason.clear();
    lookup.result = HostLookup::Result::Found;
    return lookup;
}

} // namespace qv5318
