// The instrument's identity, as *IDN? gives it. Below the SCPI exchange, since the port tool's
// probe reads it too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv5318 {

struct Identity {
    std::string maker, model, serial, firmware;
};

// The four comma-separated fields of *IDN?, blanks around each removed; nothing for another count.
std::optional<Identity> ParseIdentity(std::string_view reply);

// Whether an answer holds bytes no instrument's text has: the usual cause is the two ends at
// different baud rates, or noise on the line.
bool IsGarbled(std::string_view reply);

// Whether an answer begins as a telnet server's option negotiation (IAC, then WILL, WONT, DO or
// DONT): an RFC 2217 port asked as a raw line.
bool IsTelnetNegotiation(std::string_view reply);

} // namespace qv5318
