// What the logger scans: the channels of the card and the thermocouple type on them.
#pragma once

#include "QV5318.h"
#include "ScanSettings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvlog {

// The thermocouple card's channels.
inline constexpr int kFirstChannel = 101;
inline constexpr int kLastChannel = 140;

struct ScanSetup {
    std::string resource = scan_settings::kResourceName;
    std::vector<int> channels; // in scan order, the order the list gave them
    char type = 'K';           // the thermocouple type's letter
};

// Pyrova's scan: channels 101 to 110, type K.
ScanSetup DefaultScanSetup();

struct ParsedChannels {
    std::vector<int> channels;
    std::string error; // empty when the list is good
};

// "101:110", "101,103,105:107": channels and first:last runs, each channel of the card at most
// once, in the order written.
ParsedChannels ParseChannels(std::string_view text);

// The list in its shortest form, runs of consecutive channels as first:last: "101:105,108".
std::string ChannelListText(const std::vector<int>& channels);

// The driver's code of a thermocouple type letter (B, E, J, K, N, R, S, T; either case).
std::optional<ViInt32> ThermocoupleCode(std::string_view letter);

// The letters the driver supports, for messages: "B, E, J, K, N, R, S or T".
std::string ThermocoupleLetters();

} // namespace qvlog
