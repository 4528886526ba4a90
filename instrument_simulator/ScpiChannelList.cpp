/*
 * Turns channel-list text into channel numbers in one pass over the comma-separated entries.
 * ParseChannelList strips the frame, ParseChannelNumber checks the digits and OnCard decides
 * whether an entry is expanded. A syntax fault returns at once but an off-card channel is only
 * remembered, so a later syntax fault takes precedence. Either error leaves the list empty.
 */
#include "ScpiChannelList.h"

#include "ScpiText.h"

#include <charconv>

namespace qvsim {
namespace {

// Parses a channel number made of digits only; false on anything else.
bool ParseChannelNumber(std::string_view text, int& channel) {
    // Six digits always fit an int, so the from_chars result below needs no check; 000101 reads as
    // 101.
    if (text.empty() || text.size() > 6) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    std::from_chars(text.data(), text.data() + text.size(), channel);
    return true;
}

bool OnCard(int channel) {
    return channel >= kFirstChannel && channel <= kLastChannel;
}

} // namespace

ParsedChannelList ParseChannelList(std::string_view text) {
    ParsedChannelList result;
    text = TrimWhiteSpace(text);
    // The minimum of three characters also keeps text.size() - 3 below from wrapping.
    if (text.size() < 3 || text.substr(0, 2) != "(@" || text.back() != ')') {
        result.error = ScpiError::SyntaxError;
        return result;
    }
    std::string_view body = TrimWhiteSpace(text.substr(2, text.size() - 3));
    if (body.empty()) {
        return result;
    }
    bool offCard = false;
    while (true) {
        const std::size_t comma = body.find(',');
        const std::string_view entry = TrimWhiteSpace(body.substr(0, comma));
        const std::size_t colon = entry.find(':');
        int first = 0;
        int last = 0;
        // An empty entry fails here, which makes 101,,103 and a trailing comma syntax errors.
        if (!ParseChannelNumber(TrimWhiteSpace(entry.substr(0, colon)), first)) {
            return {{}, ScpiError::SyntaxError};
        }
        last = first;
        if (colon != std::string_view::npos &&
            !ParseChannelNumber(TrimWhiteSpace(entry.substr(colon + 1)), last)) {
            return {{}, ScpiError::SyntaxError};
        }
        if (!OnCard(first) || !OnCard(last)) {
            offCard = true; // keep checking the syntax of the rest
        } else {
            const int step = first <= last ? 1 : -1;
            // The end test follows the push, so a single channel is added once and 103:101 gives
            // 103, 102, 101.
            for (int channel = first;; channel += step) {
                result.channels.push_back(channel);
                if (channel == last) {
                    break;
                }
            }
        }
        if (comma == std::string_view::npos) {
            break;
        }
        body.remove_prefix(comma + 1);
    }
    if (offCard) {
        result.channels.clear();
        result.error = ScpiError::IllegalParameterValue;
    }
    return result;
}

} // namespace qvsim
