#include "LogRow.h"

#include <charconv>

namespace qvlog {

std::vector<std::string> ColumnNames(const std::vector<int>& channels) {
    std::vector<std::string> names{"time"};
    for (int channel : channels) {
        names.push_back(std::to_string(channel) + " " + kUnit);
    }
    names.emplace_back("flags");
    names.emplace_back("status");
    return names;
}

std::optional<int> ChannelOfColumn(const std::string& name) {
    const std::string suffix = std::string(" ") + kUnit;
    if (!name.ends_with(suffix)) {
        return std::nullopt;
    }
    const std::size_t length = name.size() - suffix.size();
    int channel = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + length, channel);
    if (length == 0 || ec != std::errc() || end != name.data() + length) {
        return std::nullopt;
    }
    return channel;
}

std::optional<std::vector<int>> ChannelsOfColumns(const std::vector<std::string>& columns) {
    if (columns.size() < 3 || columns.front() != "time" || columns[columns.size() - 2] != "flags" ||
        columns.back() != "status") {
        return std::nullopt;
    }
    std::vector<int> channels;
    for (std::size_t i = 1; i + 2 < columns.size(); ++i) {
        const std::optional<int> channel = ChannelOfColumn(columns[i]);
        if (!channel) {
            return std::nullopt;
        }
        channels.push_back(*channel);
    }
    return channels;
}

} // namespace qvlog
