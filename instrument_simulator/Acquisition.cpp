#include "Acquisition.h"

#include <cmath>
#include <deque>
#include <map>
#include <optional>

namespace qvsim {
namespace {

// Floating input of an open thermocouple with the check off: a few mV of nothing useful.
constexpr double kFloatingInputMillivolts = 5.0;

class Frontend {
public:
    Frontend(const InstrumentSettings& settings, Scenario& scenario)
        : m_settings(settings), m_scenario(scenario) {}

    // One conversion of a channel: °C for a temperature channel, V for a voltage channel.
    std::optional<double> Convert(int channel, const ChannelSettings& ch, SimTime time) {
        std::optional<double> millivolts = TerminalVoltage(channel, time);
        if (!millivolts) {
            return std::nullopt;
        }
        if (ch.function == Function::Voltage) {
            return *millivolts / 1000.0;
        }
        // Any transducer but a thermocouple measures resistance; the few ohms of a
        // thermocouple lie outside every resistance conversion.
        if (ch.transducer != Transducer::Thermocouple) {
            return std::nullopt;
        }
        const double reference = ch.referenceJunction == ReferenceJunction::Internal
                                     ? m_scenario.BlockTemperature(time)
                                     : ch.fixedReferenceCelsius;
        const std::optional<double> referenceVoltage =
            ThermocoupleVoltage(ch.thermocouple, reference);
        if (!referenceVoltage) {
            return std::nullopt;
        }
        return ThermocoupleTemperature(ch.thermocouple, *millivolts + *referenceVoltage);
    }

private:
    // The card is wired with type K thermocouples; the block is their cold junction.
    std::optional<double> TerminalVoltage(int channel, SimTime time) {
        if (m_scenario.IsOpen(channel)) {
            if (m_settings.openThermocoupleCheck) {
                return std::nullopt;
            }
            return (m_scenario.Uniform() * 2.0 - 1.0) * kFloatingInputMillivolts;
        }
        const double hot = m_scenario.TrueTemperature(channel, time);
        const double cold = m_scenario.BlockTemperature(time);
        const std::optional<double> eHot = ThermocoupleVoltage(ThermocoupleType::K, hot);
        const std::optional<double> eCold = ThermocoupleVoltage(ThermocoupleType::K, cold);
        if (!eHot || !eCold) {
            return std::nullopt;
        }
        double millivolts = *eHot - *eCold;
        if (m_scenario.NoiseSigma() > 0.0) {
            // Voltage noise sized to give the configured spread in °C.
            const double slope = (*ThermocoupleVoltage(ThermocoupleType::K, hot + 0.5) -
                                  *ThermocoupleVoltage(ThermocoupleType::K, hot - 0.5));
            millivolts += m_scenario.StandardNormal() * m_scenario.NoiseSigma() * slope;
        }
        return millivolts;
    }

    const InstrumentSettings& m_settings;
    Scenario& m_scenario;
};

bool OutsideWindow(const ChannelSettings& ch, double average, double sample) {
    return ch.filterWindowPercent > 0.0 &&
           std::fabs(sample - average) > ch.filterWindowPercent / 100.0 * std::fabs(average);
}

double Mean(const std::deque<double>& values) {
    double sum = 0.0;
    for (double v : values) {
        sum += v;
    }
    return sum / static_cast<double>(values.size());
}

// The filter: a repeating average takes filterCount fresh conversions per reading; a moving
// average keeps each channel's latest filterCount. A sample outside the window restarts it.
class Filter {
public:
    std::optional<double> Read(Frontend& frontend, int channel, const ChannelSettings& ch,
                               SimTime time) {
        if (!ch.filterEnabled) {
            return frontend.Convert(channel, ch, time);
        }
        std::deque<double>& history = m_moving[channel];
        std::deque<double> repeat;
        std::deque<double>& samples = ch.filterControl == FilterControl::Moving ? history : repeat;
        const int conversions = ch.filterControl == FilterControl::Moving ? 1 : ch.filterCount;
        for (int i = 0; i < conversions; ++i) {
            const std::optional<double> sample = frontend.Convert(channel, ch, time);
            if (!sample) {
                history.clear();
                return std::nullopt;
            }
            if (!samples.empty() && OutsideWindow(ch, Mean(samples), *sample)) {
                samples.clear();
            }
            samples.push_back(*sample);
            while (samples.size() > static_cast<std::size_t>(ch.filterCount)) {
                samples.pop_front();
            }
        }
        return Mean(samples);
    }

private:
    std::map<int, std::deque<double>> m_moving;
};

double InUnit(double celsius, TemperatureUnit unit) {
    switch (unit) {
    case TemperatureUnit::Fahrenheit:
        return celsius * 9.0 / 5.0 + 32.0;
    case TemperatureUnit::Kelvin:
        return celsius + 273.15;
    case TemperatureUnit::Celsius:
        break;
    }
    return celsius;
}

double Displayed(const InstrumentSettings& settings, const ChannelSettings& ch,
                 std::optional<double> converted) {
    if (!converted) {
        return kOverRange;
    }
    if (ch.function == Function::Voltage) {
        return *converted;
    }
    double value = InUnit(*converted, settings.unit);
    value = std::round(value / ch.resolution) * ch.resolution;
    if (!ch.autoRange && std::fabs(value) > ch.range) {
        return kOverRange;
    }
    return value;
}

// Calls visit(channel, start, done) for each reading of the scan, in order.
template <typename Visit>
SimTime WalkScan(const InstrumentSettings& settings, SimTime start, Visit&& visit) {
    SimTime clock = start;
    std::size_t position = 0;
    const SimTime triggerDelay = FromSeconds(settings.EffectiveTriggerDelay());
    const SimTime channelDelay = FromSeconds(settings.channelDelaySeconds);
    const SimTime timer = FromSeconds(settings.sampleTimerSeconds);
    for (int trigger = 0; trigger < settings.triggerCount; ++trigger) {
        clock += triggerDelay;
        SimTime previousStart = clock;
        for (int sample = 0; sample < settings.sampleCount; ++sample) {
            const int channel = settings.scanList[position];
            position = (position + 1) % settings.scanList.size();
            SimTime readingStart = clock;
            if (sample > 0 && settings.sampleSource == SampleSource::Timer) {
                readingStart = std::max(readingStart, previousStart + timer);
            }
            const ChannelSettings& ch = settings.Channel(channel);
            const SimTime done = readingStart + channelDelay + FromSeconds(ch.integrationSeconds);
            visit(channel, done);
            previousStart = readingStart;
            clock = done;
        }
    }
    return clock;
}

} // namespace

std::vector<Reading> TakeScan(const InstrumentSettings& settings, SimTime start,
                              Scenario& scenario) {
    Frontend frontend(settings, scenario);
    Filter filter;
    std::vector<Reading> readings;
    readings.reserve(static_cast<std::size_t>(settings.triggerCount) *
                     static_cast<std::size_t>(settings.sampleCount));
    WalkScan(settings, start, [&](int channel, SimTime done) {
        const ChannelSettings& ch = settings.Channel(channel);
        readings.push_back(
            {done, Displayed(settings, ch, filter.Read(frontend, channel, ch, done))});
    });
    return readings;
}

SimTime ScanDuration(const InstrumentSettings& settings) {
    return WalkScan(settings, SimTime{0}, [](int, SimTime) {});
}

} // namespace qvsim
