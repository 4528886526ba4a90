// The instrument state the driver last set: one value per instrument setting and per channel.
#pragma once

#include "ChannelList.h"
#include "Command.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qv5318 {

class SettingCache {
public:
    // Whether the instrument already holds what the command would set, on every channel.
    bool Holds(const Command& command, const ChannelSet& channels) const;
    // Records that the instrument carried out the command.
    void Record(const Command& command, const ChannelSet& channels);
    // Forgets what the command sets (and what it implies), on its channels.
    void Forget(const Command& command, const ChannelSet& channels);
    void Clear() { m_values.clear(); }
    // Forgets everything else and holds the documented *RST values (ResetState.h) on the
    // instrument and on every channel of the card: for right after a completed *RST.
    void LoadResetState();
    bool Empty() const { return m_values.empty(); }

    // The value of an instrument setting (channel 0) or of a channel's setting.
    std::optional<std::string> Value(std::string_view header, int channel = 0) const;

private:
    void Set(std::string_view header, int channel, std::string_view value, bool known);

    std::map<std::pair<std::string, int>, std::string, std::less<>> m_values;
};

} // namespace qv5318
