/*
 * Estimates how long a configured scan takes, using only values read from the setting cache.
 * ExpectedScanSeconds gathers the trigger and sample settings, then asks IntegrationSeconds for
 * each listed channel and adds up the time of one trigger. A setting that is missing or can't be
 * read as needed makes the whole result empty, so a caller never gets a partial sum.
 */
#include "ScanDuration.h"

#include "ChannelList.h"
#include "NumberText.h"

#include <algorithm>

namespace qv5318 {
namespace {

// One power-line cycle at the instrument's 50 Hz.
constexpr double kPowerLineCycleSeconds = 0.02;
// The delay the instrument picks with TRIG:DEL:AUTO ON.
constexpr double kAutoTriggerDelaySeconds = 0.01;

std::optional<double> Number(const SettingCache& cache, std::string_view header, int channel = 0) {
    const std::optional<std::string> text = cache.Value(header, channel);
    return text ? ParseReal(*text) : std::nullopt;
}

// NPLC is looked up first, and an entry that doesn't parse ends the search instead of falling back
// to the aperture. The -1.0 stands for unreadable text, so a negative number is rejected the same
// way. Ten cycles give 10 * 0.02 = 0.2 s.
std::optional<double> IntegrationSeconds(const SettingCache& cache, int channel) {
    if (const std::optional<std::string> nplc = cache.Value("TEMP:NPLC", channel)) {
        const double cycles = *nplc == "MIN"   ? 0.02
                              : *nplc == "MAX" ? 100.0
                              : *nplc == "DEF" ? 1.0
                                               : ParseReal(*nplc).value_or(-1.0);
        return cycles < 0 ? std::nullopt : std::optional(cycles * kPowerLineCycleSeconds);
    }
    if (const std::optional<std::string> aperture = cache.Value("TEMP:APER", channel)) {
        const double seconds = *aperture == "MIN"   ? 0.0004
                               : *aperture == "MAX" ? 2.0
                               : *aperture == "DEF" ? kPowerLineCycleSeconds
                                                    : ParseReal(*aperture).value_or(-1.0);
        return seconds < 0 ? std::nullopt : std::optional(seconds);
    }
    return std::nullopt;
}

} // namespace

std::optional<double> ExpectedScanSeconds(const SettingCache& cache) {
    // An empty optional also compares unequal to "IMM", so an unknown source ends here too.
    if (cache.Value("TRIG:SOUR") != "IMM") {
        return std::nullopt;
    }
    const std::optional<std::string> autoDelay = cache.Value("TRIG:DEL:AUTO");
    const std::optional<double> triggerDelay =
        autoDelay == "ON" ? std::optional(kAutoTriggerDelaySeconds) : Number(cache, "TRIG:DEL");
    const std::optional<double> channelDelay = Number(cache, "ROUT:CHAN:DEL");
    const std::optional<double> triggers = Number(cache, "TRIG:COUN");
    const std::optional<double> samples = Number(cache, "SAMP:COUN");
    const std::optional<std::string> source = cache.Value("SAMP:SOUR");
    const std::optional<std::string> scan = cache.Value("ROUT:SCAN");
    if (!triggerDelay || !channelDelay || !triggers || !samples || !source || !scan ||
        scan->size() < 3) {
        return std::nullopt;
    }
    const std::optional<double> timer =
        *source == "TIM" ? Number(cache, "SAMP:TIM") : std::optional(0.0);
    // Strips the two leading characters and the last one: "(@101:103)" becomes "101:103". The size
    // check above keeps size() - 3 from wrapping around.
    const ChannelListParse list = ParseChannelList(scan->substr(2, scan->size() - 3));
    if (!timer || !list.Ok() || list.set.channels.empty()) {
        return std::nullopt;
    }
    std::vector<double> perReading;
    for (const int channel : list.set.channels) {
        const std::optional<double> integration = IntegrationSeconds(cache, channel);
        if (!integration) {
            return std::nullopt;
        }
        // A reading starts at least the timer after the one before it.
        perReading.push_back(std::max(*timer, *channelDelay + *integration));
    }
    // A scan of sample count readings going round the list, once per trigger.
    double perTrigger = *triggerDelay;
    // The modulo restarts the list when there are more samples than channels. With two channels of
    // 0.03 s each, three samples and a 0.01 s trigger delay, one trigger takes 0.1 s.
    const auto count = static_cast<std::size_t>(*samples);
    for (std::size_t i = 0; i < count; ++i) {
        perTrigger += perReading[i % perReading.size()];
    }
    return *triggers * perTrigger;
}

} // namespace qv5318
