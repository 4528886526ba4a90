// What the network transport tests share: a port value for a loopback server, the time a call
// took, and a resolver the tests put in place of the system's.
#pragma once

#include "HostLookup.h"
#include "NetworkAddress.h"
#include "ResourceName.h"

#include <chrono>
#include <string>

namespace network_test {

inline qv5318::PortConfig NetworkPort(qv5318::LineKind kind, const std::string& host, int port,
                                      int baud = qv5318::kDefaultBaud) {
    qv5318::PortConfig config;
    config.number = 1;
    config.kind = kind;
    config.address = qv5318::HostPort{host, port};
    config.device = qv5318::NetworkUrl(kind, config.address);
    config.baud = baud;
    config.variable = "QV5318_ASRL1";
    config.fromVariable = true;
    config.origin = "QV5318_ASRL1";
    return config;
}

inline double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Puts a resolver in place of the system's while it lives.
class ResolverOverride {
public:
    explicit ResolverOverride(qv5318::HostResolver resolver) {
        qv5318::SetHostResolver(std::move(resolver));
    }
    ResolverOverride(const ResolverOverride&) = delete;
    ResolverOverride& operator=(const ResolverOverride&) = delete;
    ~ResolverOverride() { qv5318::SetHostResolver({}); }
};

} // namespace network_test
