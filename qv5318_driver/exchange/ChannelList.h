// Channel lists of the card in slot 1 ("101:110", "101,103,105:108").
#pragma once

#include "Outcome.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv5318 {

// The card's channels; a scan uses some of them.
inline constexpr int kFirstCardChannel = 101;
inline constexpr int kLastCardChannel = 140;

struct ChannelSet {
    std::vector<int> channels; // in the order given, each once
    std::string text;          // canonical form: runs of consecutive channels as "first:last"

    bool operator==(const ChannelSet&) const = default;
};

// IVI_ERROR_UNKNOWN_CHANNEL_NAME with why the list was rejected, or the set.
struct ChannelListParse : Outcome {
    ChannelSet set;
};

// Entries separated by ',', each a channel or "first:last" with first <= last; blanks around
// numbers allowed; every channel on the card and none twice.
ChannelListParse ParseChannelList(std::string_view text);

// Every channel of the card, "101:140".
const ChannelSet& AllChannels();

} // namespace qv5318
