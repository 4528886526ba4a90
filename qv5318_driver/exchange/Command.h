// One SCPI setting command of a driver call, with what it does to the instrument state.
#pragma once

#include "ChannelList.h"

#include <string>
#include <string_view>

namespace qv5318 {

// A side effect the instrument documents: setting one header takes this one to `value`
// (TEMP:RANG turns TEMP:RANG:AUTO OFF), or to a value nobody knows when `value` is empty (NPLC
// changes APER). An empty header: no side effect.
struct SideEffect {
    std::string_view header = {};
    std::string_view value = {};
};

// Written with designated initialisers, so that each flag says what it is:
// Command{.header = "TEMP:TC:TYPE", .value = "K", .perChannel = true}.
struct Command {
    std::string_view header; // short form, "TEMP:TC:TYPE"
    std::string value = {};  // parameter text, "K"; empty for a command without one
    bool perChannel = false; // takes the channel list and holds a value per channel
    bool cacheable = true;   // false: always sent, and its own cached value is forgotten
    SideEffect implies = {};
};

// "HEADER value,(@list)" or "HEADER value" as it goes on the line.
std::string CommandText(const Command& command, const ChannelSet& channels);

} // namespace qv5318
