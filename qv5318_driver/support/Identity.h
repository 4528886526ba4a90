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

} // namespace qv5318
