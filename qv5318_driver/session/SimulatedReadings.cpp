#include "SimulatedReadings.h"

#include "ChannelList.h"
#include "NumberText.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qv5318 {
namespace {

std::int64_t CountSetting(const SettingCache& state, std::string_view header) {
    const auto text = state.Value(header);
    const auto value = text ? ParseInt(*text) : std::nullopt;
    return value && *value > 0 ? *value : 1; // the *RST default
}

std::vector<int> ScanList(const SettingCache& state) {
    const auto text = state.Value("ROUT:SCAN"); // "(@101:110)"
    if (text && text->size() > 3) {
        const ChannelListParse parsed = ParseChannelList(text->substr(2, text->size() - 3));
        if (parsed.Ok()) {
            return parsed.set.channels;
        }
    }
    return {kFirstCardChannel};
}

} // namespace

std::size_t SimulateReadings(const SettingCache& state, std::span<double> out) {
    const std::int64_t wanted = CountSetting(state, "TRIG:COUN") * CountSetting(state, "SAMP:COUN");
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::int64_t>(wanted, static_cast<std::int64_t>(out.size())));
    const std::vector<int> scan = ScanList(state);
    const std::string unit = state.Value("UNIT:TEMP").value_or("C");
    for (std::size_t i = 0; i < count; ++i) {
        const int channel = scan[i % scan.size()];
        const double wobble = 0.01 * static_cast<double>((i * 7) % 5);
        const double celsius = 23.0 + 0.05 * (channel - kFirstCardChannel) + wobble;
        const auto function = state.Value("FUNC", channel);
        if (function && *function == "VOLT") {
            out[i] = 1e-6 * (celsius - 22.0); // a thermocouple's small voltage near ambient
        } else if (unit == "F") {
            out[i] = celsius * 9.0 / 5.0 + 32.0;
        } else if (unit == "K") {
            out[i] = celsius + 273.15;
        } else {
            out[i] = celsius;
        }
    }
    return count;
}

} // namespace qv5318
