// What is connected to the card: the true temperature of each channel's thermocouple over
// time, the temperature of the card's isothermal block, open thermocouples and reading noise.
#pragma once

#include "SimTime.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>

namespace qvsim {

struct ScenarioConfig {
    std::uint64_t seed = 1;
    double noiseSigma = 0.02;                 // standard deviation of a reading's noise, °C
    double driftAmplitude = 0.1;              // slow swing of the unpinned channels, °C
    double blockTemperature = 27.5;           // the isothermal block sits warmer than the room
    std::map<int, double> pinnedTemperatures; // --temperature CH=VALUE: exact and steady
    std::set<int> openChannels;
};

class Scenario {
public:
    explicit Scenario(const ScenarioConfig& config);

    double TrueTemperature(int channel, SimTime time) const;
    double BlockTemperature(SimTime time) const;
    bool IsOpen(int channel) const;
    double NoiseSigma() const { return m_config.noiseSigma; }

    // One draw of standard normal noise; deterministic for a given seed.
    double StandardNormal();
    // One draw uniform in [0, 1).
    double Uniform();

private:
    ScenarioConfig m_config;
    std::array<double, 40> m_base{};
    std::array<double, 40> m_phase{};
    std::uint64_t m_state;
};

} // namespace qvsim
