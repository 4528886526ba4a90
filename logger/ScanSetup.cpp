#include "ScanSetup.h"

#include "Text.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace qvlog {
namespace {

struct Thermocouple {
    char letter;
    ViInt32 code;
};

constexpr std::array<Thermocouple, 8> kThermocouples{{
    {'B', QV5318_VAL_TEMP_TC_B},
    {'E', QV5318_VAL_TEMP_TC_E},
    {'J', QV5318_VAL_TEMP_TC_J},
    {'K', QV5318_VAL_TEMP_TC_K},
    {'N', QV5318_VAL_TEMP_TC_N},
    {'R', QV5318_VAL_TEMP_TC_R},
    {'S', QV5318_VAL_TEMP_TC_S},
    {'T', QV5318_VAL_TEMP_TC_T},
}};

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// A channel number of the card, or nullopt.
std::optional<int> Channel(std::string_view text) {
    text = Trimmed(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        value < kFirstChannel || value > kLastChannel) {
        return std::nullopt;
    }
    return value;
}

} // namespace

ScanSetup DefaultScanSetup() {
    ScanSetup setup;
    for (int channel = 101; channel <= 110; ++channel) {
        setup.channels.push_back(channel);
    }
    return setup;
}

ParsedChannels ParseChannels(std::string_view text) {
    ParsedChannels result;
    const std::string range = " (channels are " + std::to_string(kFirstChannel) + " to " +
                              std::to_string(kLastChannel) + ")";
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view entry =
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        const std::size_t colon = entry.find(':');
        std::optional<int> first = Channel(entry.substr(0, colon));
        std::optional<int> last =
            colon == std::string_view::npos ? first : Channel(entry.substr(colon + 1));
        if (!first || !last) {
            result.error = Quoted(entry, 24) + " in the channel list is not a channel or a run " +
                           "first:last" + range;
            result.channels.clear();
            return result;
        }
        if (*first > *last) {
            result.error = Quoted(entry, 24) + " in the channel list runs downwards: write " +
                           std::to_string(*last) + ":" + std::to_string(*first);
            result.channels.clear();
            return result;
        }
        for (int channel = *first; channel <= *last; ++channel) {
            if (std::find(result.channels.begin(), result.channels.end(), channel) !=
                result.channels.end()) {
                result.error = "channel " + std::to_string(channel) +
                               " is in the channel list twice; each channel is scanned once";
                result.channels.clear();
                return result;
            }
            result.channels.push_back(channel);
        }
        if (comma == std::string_view::npos) {
            return result;
        }
        start = comma + 1;
    }
}

std::string ChannelListText(const std::vector<int>& channels) {
    std::string text;
    for (std::size_t i = 0; i < channels.size();) {
        std::size_t j = i;
        while (j + 1 < channels.size() && channels[j + 1] == channels[j] + 1) {
            ++j;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(channels[i]);
        if (j > i) {
            text += ':' + std::to_string(channels[j]);
        }
        i = j + 1;
    }
    return text;
}

std::optional<ViInt32> ThermocoupleCode(std::string_view letter) {
    if (letter.size() != 1) {
        return std::nullopt;
    }
    const char upper =
        letter[0] >= 'a' && letter[0] <= 'z' ? static_cast<char>(letter[0] - 32) : letter[0];
    for (const Thermocouple& type : kThermocouples) {
        if (type.letter == upper) {
            return type.code;
        }
    }
    return std::nullopt;
}

std::string ThermocoupleLetters() {
    std::string text;
    for (std::size_t i = 0; i < kThermocouples.size(); ++i) {
        if (i > 0) {
            text += i + 1 == kThermocouples.size() ? " or " : ", ";
        }
        text += kThermocouples[i].letter;
    }
    return text;
}

} // namespace qvlog
