#include "SettingCache.h"

#include "ResetState.h"

namespace qv5318 {

std::optional<std::string> SettingCache::Value(std::string_view header, int channel) const {
    const auto found = m_values.find(std::pair{std::string(header), channel});
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool SettingCache::Holds(const Command& command, const ChannelSet& channels) const {
    if (!command.cacheable) {
        return false;
    }
    if (!command.perChannel) {
        const auto value = Value(command.header);
        return value && *value == command.value;
    }
    for (const int channel : channels.channels) {
        const auto value = Value(command.header, channel);
        if (!value || *value != command.value) {
            return false;
        }
    }
    return true;
}

void SettingCache::Set(std::string_view header, int channel, std::string_view value, bool known) {
    std::pair key{std::string(header), channel};
    if (known) {
        m_values[std::move(key)] = std::string(value);
    } else {
        m_values.erase(key);
    }
}

void SettingCache::LoadResetState() {
    Clear();
    for (const ResetValue& reset : ResetValues()) {
        if (!reset.perChannel) {
            Set(reset.header, 0, reset.value, true);
            continue;
        }
        for (int channel = kFirstCardChannel; channel <= kLastCardChannel; ++channel) {
            Set(reset.header, channel, reset.value, true);
        }
    }
}

void SettingCache::Record(const Command& command, const ChannelSet& channels) {
    const auto apply = [&](int channel) {
        Set(command.header, channel, command.value, command.cacheable);
        if (!command.implies.header.empty()) {
            Set(command.implies.header, channel, command.implies.value,
                !command.implies.value.empty());
        }
    };
    if (!command.perChannel) {
        apply(0);
        return;
    }
    for (const int channel : channels.channels) {
        apply(channel);
    }
}

void SettingCache::Forget(const Command& command, const ChannelSet& channels) {
    const auto forget = [&](int channel) {
        Set(command.header, channel, {}, false);
        if (!command.implies.header.empty()) {
            Set(command.implies.header, channel, {}, false);
        }
    };
    if (!command.perChannel) {
        forget(0);
        return;
    }
    for (const int channel : channels.channels) {
        forget(channel);
    }
}

} // namespace qv5318
