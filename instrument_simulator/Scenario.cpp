#include "Scenario.h"

#include "ScpiChannelList.h"

#include <cmath>
#include <numbers>

namespace qvsim {
namespace {

constexpr double kRoomTemperature = 23.0;
constexpr double kDriftPeriodSeconds = 900.0;

// A lab bench: most channels near room temperature, a few on warm parts.
struct WarmChannel {
    int channel;
    double celsius;
};
constexpr std::array kWarmChannels{WarmChannel{104, 31.5}, WarmChannel{107, 64.8},
                                   WarmChannel{113, 48.6}, WarmChannel{122, 37.2},
                                   WarmChannel{131, 82.0}};

// SplitMix64: small, fast and the same on every platform.
std::uint64_t Next(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double ToUnit(std::uint64_t bits) {
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

} // namespace

Scenario::Scenario(const ScenarioConfig& config) : m_config(config), m_state(config.seed) {
    for (std::size_t i = 0; i < m_base.size(); ++i) {
        m_base[i] = kRoomTemperature + (Uniform() - 0.5) * 1.6;
        m_phase[i] = Uniform() * 2.0 * std::numbers::pi;
    }
    for (const WarmChannel& warm : kWarmChannels) {
        m_base[static_cast<std::size_t>(warm.channel - kFirstChannel)] = warm.celsius;
    }
}

double Scenario::TrueTemperature(int channel, SimTime time) const {
    if (const auto pinned = m_config.pinnedTemperatures.find(channel);
        pinned != m_config.pinnedTemperatures.end()) {
        return pinned->second;
    }
    const auto index = static_cast<std::size_t>(channel - kFirstChannel);
    const double angle = 2.0 * std::numbers::pi * ToSeconds(time) / kDriftPeriodSeconds;
    return m_base[index] + m_config.driftAmplitude * std::sin(angle + m_phase[index]);
}

double Scenario::BlockTemperature(SimTime time) const {
    const double angle = 2.0 * std::numbers::pi * ToSeconds(time) / (3.0 * kDriftPeriodSeconds);
    return m_config.blockTemperature + 0.5 * m_config.driftAmplitude * std::sin(angle);
}

bool Scenario::IsOpen(int channel) const {
    return m_config.openChannels.contains(channel);
}

double Scenario::Uniform() {
    return ToUnit(Next(m_state));
}

double Scenario::StandardNormal() {
    // Box-Muller; 1 - u keeps the logarithm finite.
    const double u = 1.0 - Uniform();
    const double v = Uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
}

} // namespace qvsim
