// The settings a QV5318 holds right after *RST, as docs/protocol.md documents them, written the
// way the driver's own commands write them, so the cache can take them for settings it sent.
#pragma once

#include <span>
#include <string_view>

namespace qv5318 {

struct ResetValue {
    std::string_view header; // short form, as in the driver's commands: "TEMP:TC:TYPE"
    std::string_view value;  // as the driver would send it: "J", "0.001", "DEF"
    bool perChannel;         // a setting of each of the card's channels
    // The value as docs/protocol.md's *RST column writes it, when the driver writes it
    // differently ("DEF" is the documented default of 1 power-line cycle); empty: `value`.
    std::string_view documented = {};
};

// Only settings the driver sends, and only those whose reset value is known for certain: the
// range, for one, is not (auto-range is on, and a fixed range would turn it off).
std::span<const ResetValue> ResetValues();

} // namespace qv5318
