/*
 * Works out, from cached settings alone, which limits a channel's thermocouple readings must keep
 * and which channels a scan visits. The fetch pairs each reading with a channel by its position in
 * the scan, then tests it against that channel's limits. An empty result means there is nothing to
 * check against.
 */
#include "ReadingRange.h"

#include "ChannelList.h"

#include <array>
#include <string_view>

namespace qv5318 {
namespace {

struct TypeRange {
    std::string_view type;
    double fromC;
    double toC;
};

// NIST ITS-90 thermocouple reference functions (Monograph 175): the range each type covers, °C.
constexpr std::array kTypeRanges{
    TypeRange{"B", 0, 1820},     TypeRange{"E", -270, 1000}, TypeRange{"J", -210, 1200},
    TypeRange{"K", -270, 1372},  TypeRange{"N", -270, 1300}, TypeRange{"R", -50, 1768.1},
    TypeRange{"S", -50, 1768.1}, TypeRange{"T", -270, 400},
};

// Each conversion rises with the temperature, so a low limit stays the low one. Type T, -270 to
// 400 °C, becomes 3.15 to 673.15 in K.
std::optional<double> InUnit(double celsius, std::string_view unit) {
    if (unit == "C") {
        return celsius;
    }
    if (unit == "F") {
        return celsius * 9.0 / 5.0 + 32.0;
    }
    if (unit == "K") {
        return celsius + 273.15;
    }
    return std::nullopt;
}

} // namespace

std::optional<ReadingRange> PossibleReadings(const SettingCache& known, int channel) {
    const std::optional<std::string> function = known.Value("FUNC", channel);
    const std::optional<std::string> transducer = known.Value("TEMP:TRAN", channel);
    const std::optional<std::string> type = known.Value("TEMP:TC:TYPE", channel);
    const std::optional<std::string> unit = known.Value("UNIT:TEMP");
    // An empty optional differs from any text, so an unknown function or transducer also ends
    // here; type and unit are dereferenced below and need their own test.
    if (function != "TEMP" || transducer != "TC" || !type || !unit) {
        return std::nullopt;
    }
    for (const TypeRange& range : kTypeRanges) {
        if (range.type != *type) {
            continue;
        }
        const std::optional<double> low = InUnit(range.fromC, *unit);
        const std::optional<double> high = InUnit(range.toC, *unit);
        if (!low || !high) {
            return std::nullopt;
        }
        return ReadingRange{*low, *high};
    }
    return std::nullopt; // a type without a table here: nothing to hold it to
}

std::vector<int> ScanChannels(const SettingCache& known) {
    const std::optional<std::string> scan = known.Value("ROUT:SCAN");
    // The size test also keeps the subtraction below from wrapping around.
    if (!scan || scan->size() < 3 || !scan->starts_with("(@") || scan->back() != ')') {
        return {};
    }
    // Drops the "(@" and the ")": "(@101,102)" has 10 characters, so 7 are taken from index 2,
    // "101,102".
    const ChannelListParse list = ParseChannelList(scan->substr(2, scan->size() - 3));
    return list.Ok() ? list.set.channels : std::vector<int>{};
}

} // namespace qv5318
