#include "ChannelList.h"

#include "DetailText.h"
#include "NumberText.h"

#include <bitset>

namespace qv5318 {
namespace {

std::string CanonicalText(const std::vector<int>& channels) {
    std::string text;
    for (std::size_t i = 0; i < channels.size();) {
        std::size_t last = i;
        while (last + 1 < channels.size() && channels[last + 1] == channels[last] + 1) {
            ++last;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += FormatInt(channels[i]);
        if (last > i) {
            text += ':' + FormatInt(channels[last]);
        }
        i = last + 1;
    }
    return text;
}

std::optional<int> ParseChannel(std::string_view text) {
    text = TrimBlanks(text);
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    return static_cast<int>(*ParseInt(text));
}

ChannelListParse Reject(std::string problem) {
    return ChannelListParse{{IVI_ERROR_UNKNOWN_CHANNEL_NAME, std::move(problem)}, {}};
}

} // namespace

ChannelListParse ParseChannelList(std::string_view text) {
    if (TrimBlanks(text).empty()) {
        return Reject("the channel list is empty");
    }
    std::vector<int> channels;
    std::bitset<kLastCardChannel + 1> seen;
    std::size_t position = 0;
    while (position <= text.size()) {
        const std::size_t comma = text.find(',', position);
        const std::string_view entry =
            text.substr(position, comma == std::string_view::npos ? text.npos : comma - position);
        position = comma == std::string_view::npos ? text.size() + 1 : comma + 1;

        const std::size_t colon = entry.find(':');
        const std::optional<int> first = ParseChannel(entry.substr(0, colon));
        const std::optional<int> last =
            colon == std::string_view::npos ? first : ParseChannel(entry.substr(colon + 1));
        if (!first || !last) {
            return Reject("entry " + Quoted(TrimBlanks(entry)) +
                          " is not a channel or a \"first:last\" range");
        }
        if (*first > *last) {
            return Reject("range " + Quoted(TrimBlanks(entry)) + " runs backwards");
        }
        if (*first < kFirstCardChannel || *last > kLastCardChannel) {
            return Reject("channel " + FormatInt(*first < kFirstCardChannel ? *first : *last) +
                          " is not on the card (101 to 140)");
        }
        for (int channel = *first; channel <= *last; ++channel) {
            if (seen.test(static_cast<std::size_t>(channel))) {
                return Reject("channel " + FormatInt(channel) + " is listed twice");
            }
            seen.set(static_cast<std::size_t>(channel));
            channels.push_back(channel);
        }
    }
    ChannelListParse parsed;
    parsed.set.text = CanonicalText(channels);
    parsed.set.channels = std::move(channels);
    return parsed;
}

const ChannelSet& AllChannels() {
    static const ChannelSet all = ParseChannelList("101:140").set;
    return all;
}

} // namespace qv5318
