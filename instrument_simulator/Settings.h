// Everything *RST sets: per-channel measurement settings and the instrument's own settings.
#pragma once

#include "ScpiChannelList.h"
#include "Thermocouple.h"

#include <array>
#include <vector>

namespace qvsim {

enum class Function { Temperature, Voltage };
enum class Transducer { Thermocouple, Thermistor, Rtd, FourWireRtd };
enum class ReferenceJunction { Internal, Fixed };
enum class FilterControl { Moving, Repeat };
enum class TemperatureUnit { Celsius, Fahrenheit, Kelvin };
enum class Terminals { Front, Rear };
enum class AutoZero { Off, Once, On };
enum class TriggerSource { Immediate, External, Bus };
enum class SampleSource { Immediate, Timer };

inline constexpr double kPowerLineCycleSeconds = 0.02; // 50 Hz mains

struct ChannelSettings {
    Function function = Function::Voltage;
    bool autoRange = true;
    double range = 1e3;
    double resolution = 1e-3;
    Transducer transducer = Transducer::Thermocouple;
    ThermocoupleType thermocouple = ThermocoupleType::J;
    ReferenceJunction referenceJunction = ReferenceJunction::Internal;
    double fixedReferenceCelsius = 0.0;
    double integrationSeconds = kPowerLineCycleSeconds; // aperture, or NPLC × 20 ms
    FilterControl filterControl = FilterControl::Repeat;
    int filterCount = 10;
    double filterWindowPercent = 0.1;
    bool filterEnabled = false;
};

struct InstrumentSettings {
    TemperatureUnit unit = TemperatureUnit::Celsius;
    Terminals terminals = Terminals::Front;
    bool openThermocoupleCheck = true;
    bool display = true;
    double channelDelaySeconds = 0.0;
    AutoZero autoZero = AutoZero::On;
    TriggerSource triggerSource = TriggerSource::Immediate;
    double triggerDelaySeconds = 0.0;
    bool triggerDelayAuto = false;
    int triggerCount = 1;
    int sampleCount = 1;
    SampleSource sampleSource = SampleSource::Immediate;
    double sampleTimerSeconds = 1.0;
    std::vector<int> scanList;
    std::array<ChannelSettings, kChannelCount> channels{};

    ChannelSettings& Channel(int channel) {
        return channels[static_cast<std::size_t>(channel - kFirstChannel)];
    }
    const ChannelSettings& Channel(int channel) const {
        return channels[static_cast<std::size_t>(channel - kFirstChannel)];
    }
    // The delay in force after each trigger.
    double EffectiveTriggerDelay() const { return triggerDelayAuto ? 0.01 : triggerDelaySeconds; }
};

} // namespace qvsim
