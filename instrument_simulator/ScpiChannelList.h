// Channel lists: "(@101:110)", "(@101,103,105:108)", "(@)".
#pragma once

#include "ScpiError.h"

#include <string_view>
#include <vector>

namespace qvsim {

inline constexpr int kFirstChannel = 101;
inline constexpr int kLastChannel = 140;
inline constexpr int kChannelCount = kLastChannel - kFirstChannel + 1;

struct ParsedChannelList {
    std::vector<int> channels; // in the order written; a range "110:101" runs downwards
    ScpiError error = ScpiError::None;
};

// Syntax faults give SyntaxError; a well-formed channel not on the card gives
// IllegalParameterValue.
ParsedChannelList ParseChannelList(std::string_view text);

} // namespace qvsim
