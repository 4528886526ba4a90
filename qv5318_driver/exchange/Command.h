// One SCPI setting command of a driver call, with what it does to the instrument state.
#pragma once

#include "ChannelList.h"

#include <string>
#include <string_view>

namespace qv5318 {

struct Command {
    std::string_view header; // short form, "TEMP:TC:TYPE"
    std::string value;       // parameter text, "K"; empty for a command without one
    bool perChannel = false; // takes the channel list and holds a value per channel
    bool cacheable = true;   // false: always sent, and its own cached value is forgotten
    // A side effect the instrument documents: setting this header takes the other to a value
    // (TEMP:RANG turns TEMP:RANG:AUTO off) or to an unknown one (NPLC changes APER).
    std::string_view impliedHeader = {};
    std::string_view impliedValue = {}; // empty: the implied header's value becomes unknown
};

// "HEADER value,(@list)" or "HEADER value" as it goes on the line.
std::string CommandText(const Command& command, const ChannelSet& channels);

} // namespace qv5318
