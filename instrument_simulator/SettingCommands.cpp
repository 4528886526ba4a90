/*
 * Builds the command entries for plain settings from two lists of rows. A row gives a header
 * pattern, a value rule and a store and load pair that pass the setting as a double. ChannelEntry
 * and InstrumentEntry wrap a row in two closures: the set one reads its parameters through the
 * rule and then stores, the query one loads and prints through the same rule. Both work on
 * ctx.state.settings, so a set is seen by the next query. SettingCommands runs the two lists and
 * returns one table.
 */
#include "SettingCommands.h"

#include "ParameterRules.h"
#include "ScpiText.h"

#include <cmath>
#include <optional>
#include <string_view>

namespace qvsim {
namespace {

// Every value crosses as a double, whatever the field's type, so one reader and one printer serve
// words, flags, counts and measurements. store and load are plain function pointers, so the
// lambdas in the rows cannot capture anything.
struct ChannelSetting {
    std::string_view pattern;
    // Used in both directions: it turns the parameter into the number given to store, and the
    // number from load into the reply. For a word setting, load must therefore return a number
    // that stands in the rule's word list.
    ValueRule value;
    void (*store)(ChannelSettings&, double);
    double (*load)(const ChannelSettings&);
};

struct InstrumentSetting {
    std::string_view pattern;
    ValueRule value;
    void (*store)(InstrumentSettings&, double);
    double (*load)(const InstrumentSettings&);
};

// Goes through int because the number arrives as a double. It does not check that the number
// belongs to an enumerator, so the row's word list must hold only numbers made by Of for the same
// enum.
template <typename Enum> Enum As(double value) {
    return static_cast<Enum>(static_cast<int>(value));
}
// The inverse of As. Small whole numbers are exact in a double, so an enumerator comes back
// unchanged.
template <typename Enum> double Of(Enum value) {
    return static_cast<double>(static_cast<int>(value));
}

// The commands that set (and query) one setting of each listed channel.
std::vector<ChannelSetting> ChannelSettingCommands() {
    using T = ThermocoupleType;
    // The stores check nothing; limits are in each row's rule. Two rows share integrationSeconds:
    // NPLCycles 5 stores 5 × 0.02 = 0.1 s, and APERture? then loads 0.1. Their limits agree as
    // well, since 0.02 and 100 cycles are 0.0004 s and 2 s; change one pair and the other must
    // follow. RJUNction stores only the fixed temperature and leaves the junction type as it was.
    return {
        {"[SENSe:]FUNCtion",
         Words({{"TEMPerature", Of(Function::Temperature)}, {"VOLTage", Of(Function::Voltage)}}),
         [](ChannelSettings& c, double v) { c.function = As<Function>(v); },
         [](const ChannelSettings& c) { return Of(c.function); }},
        {"[SENSe:]TEMPerature:RANGe:AUTO", Words({{"ON", 1}, {"OFF", 0}, {"ONCE", 2}}),
         // ONCE picks a range once and leaves auto-range off.
         [](ChannelSettings& c, double v) { c.autoRange = v == 1; },
         [](const ChannelSettings& c) { return c.autoRange ? 1.0 : 0.0; }},
        {"[SENSe:]TEMPerature:RANGe", Number(0.001, 1e4),
         [](ChannelSettings& c, double v) {
             c.range = v;
             // A range given by number ends auto-ranging; without this, RANGe:AUTO? would still
             // answer that it is on.
             c.autoRange = false;
         },
         [](const ChannelSettings& c) { return c.range; }},
        {"[SENSe:]TEMPerature:RESolution", Number(1e-5, 1),
         [](ChannelSettings& c, double v) { c.resolution = v; },
         [](const ChannelSettings& c) { return c.resolution; }},
        {"[SENSe:]TEMPerature:TRANsducer",
         Words({{"TC", Of(Transducer::Thermocouple)},
                {"THERmistor", Of(Transducer::Thermistor)},
                {"RTD", Of(Transducer::Rtd)},
                {"FRTD", Of(Transducer::FourWireRtd)}}),
         [](ChannelSettings& c, double v) { c.transducer = As<Transducer>(v); },
         [](const ChannelSettings& c) { return Of(c.transducer); }},
        {"[SENSe:]TEMPerature:TCouple:TYPE",
         Words({{"B", Of(T::B)},
                {"E", Of(T::E)},
                {"J", Of(T::J)},
                {"K", Of(T::K)},
                {"N", Of(T::N)},
                {"R", Of(T::R)},
                {"S", Of(T::S)},
                {"T", Of(T::T)}}),
         [](ChannelSettings& c, double v) { c.thermocouple = As<T>(v); },
         [](const ChannelSettings& c) { return Of(c.thermocouple); }},
        {"[SENSe:]TEMPerature:TCouple:RJUNction:TYPE",
         Words({{"INTernal", Of(ReferenceJunction::Internal)},
                {"FIXed", Of(ReferenceJunction::Fixed)}}),
         [](ChannelSettings& c, double v) { c.referenceJunction = As<ReferenceJunction>(v); },
         [](const ChannelSettings& c) { return Of(c.referenceJunction); }},
        {"[SENSe:]TEMPerature:TCouple:RJUNction", Number(-20, 80),
         [](ChannelSettings& c, double v) { c.fixedReferenceCelsius = v; },
         [](const ChannelSettings& c) { return c.fixedReferenceCelsius; }},
        {"[SENSe:]TEMPerature:NPLCycles",
         Number(0.02, 100, {{"MINimum", 0.02}, {"MAXimum", 100}, {"DEFault", 1}}),
         [](ChannelSettings& c, double v) { c.integrationSeconds = v * kPowerLineCycleSeconds; },
         [](const ChannelSettings& c) { return c.integrationSeconds / kPowerLineCycleSeconds; }},
        {"[SENSe:]TEMPerature:APERture",
         Number(0.0004, 2,
                {{"MINimum", 0.0004}, {"MAXimum", 2}, {"DEFault", kPowerLineCycleSeconds}}),
         [](ChannelSettings& c, double v) { c.integrationSeconds = v; },
         [](const ChannelSettings& c) { return c.integrationSeconds; }},
        {"[SENSe:]TEMPerature:AVERage:TCONtrol",
         Words({{"MOVing", Of(FilterControl::Moving)}, {"REPeat", Of(FilterControl::Repeat)}}),
         [](ChannelSettings& c, double v) { c.filterControl = As<FilterControl>(v); },
         [](const ChannelSettings& c) { return Of(c.filterControl); }},
        {"[SENSe:]TEMPerature:AVERage:COUNt", Integer(1, 100),
         [](ChannelSettings& c, double v) { c.filterCount = static_cast<int>(v); },
         [](const ChannelSettings& c) { return static_cast<double>(c.filterCount); }},
        {"[SENSe:]TEMPerature:AVERage:WINDow", Number(0, 10),
         [](ChannelSettings& c, double v) { c.filterWindowPercent = v; },
         [](const ChannelSettings& c) { return c.filterWindowPercent; }},
        {"[SENSe:]TEMPerature:AVERage[:STATe]", Boolean(),
         [](ChannelSettings& c, double v) { c.filterEnabled = v != 0; },
         [](const ChannelSettings& c) { return c.filterEnabled ? 1.0 : 0.0; }},
    };
}

// The commands that set (and query) one setting of the instrument as a whole.
std::vector<InstrumentSetting> InstrumentSettingCommands() {
    using S = InstrumentSettings;
    // Most rows load the field they store, but TRIGger:DELay? loads the delay in force: with the
    // automatic delay on it gives 0.01, whatever number was stored before.
    return {
        {"UNIT:TEMPerature",
         Words({{"C", Of(TemperatureUnit::Celsius)},
                {"F", Of(TemperatureUnit::Fahrenheit)},
                {"K", Of(TemperatureUnit::Kelvin)}}),
         [](S& s, double v) { s.unit = As<TemperatureUnit>(v); },
         [](const S& s) { return Of(s.unit); }},
        {"ROUTe:TERMinals", Words({{"FRONt", Of(Terminals::Front)}, {"REAR", Of(Terminals::Rear)}}),
         [](S& s, double v) { s.terminals = As<Terminals>(v); },
         [](const S& s) { return Of(s.terminals); }},
        {"TEMPerature:TCouple:CHECk", Boolean(),
         [](S& s, double v) { s.openThermocoupleCheck = v != 0; },
         [](const S& s) { return s.openThermocoupleCheck ? 1.0 : 0.0; }},
        {"DISPlay[:STATe]", Boolean(), [](S& s, double v) { s.display = v != 0; },
         [](const S& s) { return s.display ? 1.0 : 0.0; }},
        {"ROUTe:CHANnel:DELay", Number(0, 60), [](S& s, double v) { s.channelDelaySeconds = v; },
         [](const S& s) { return s.channelDelaySeconds; }},
        {"ZERO:AUTO",
         Words(
             {{"OFF", Of(AutoZero::Off)}, {"ONCE", Of(AutoZero::Once)}, {"ON", Of(AutoZero::On)}}),
         // ONCE zeroes once and leaves auto-zero off.
         [](S& s, double v) {
             // ONCE arrives as 1 and is stored as Off, so a ZERO:AUTO? after it loads 0, the
             // number of the word OFF.
             s.autoZero = As<AutoZero>(v) == AutoZero::Once ? AutoZero::Off : As<AutoZero>(v);
         },
         [](const S& s) { return Of(s.autoZero); }},
        {"TRIGger:SOURce",
         Words({{"IMMediate", Of(TriggerSource::Immediate)},
                {"EXTernal", Of(TriggerSource::External)},
                {"BUS", Of(TriggerSource::Bus)}}),
         [](S& s, double v) { s.triggerSource = As<TriggerSource>(v); },
         [](const S& s) { return Of(s.triggerSource); }},
        {"TRIGger:DELay", Number(0, 3600, {{"MINimum", 0}, {"MAXimum", 3600}}),
         [](S& s, double v) {
             s.triggerDelaySeconds = v;
             // Without this a delay given while the automatic one is on would have no effect, as
             // EffectiveTriggerDelay would go on returning 0.01. Turning the automatic delay on
             // later keeps the number, and turning it off again brings it back.
             s.triggerDelayAuto = false;
         },
         [](const S& s) { return s.EffectiveTriggerDelay(); }},
        {"TRIGger:DELay:AUTO", Boolean(), [](S& s, double v) { s.triggerDelayAuto = v != 0; },
         [](const S& s) { return s.triggerDelayAuto ? 1.0 : 0.0; }},
        {"TRIGger:COUNt", Integer(1, 50000),
         [](S& s, double v) { s.triggerCount = static_cast<int>(v); },
         [](const S& s) { return static_cast<double>(s.triggerCount); }},
        {"SAMPle:COUNt", Integer(1, 50000),
         [](S& s, double v) { s.sampleCount = static_cast<int>(v); },
         [](const S& s) { return static_cast<double>(s.sampleCount); }},
        {"SAMPle:SOURce",
         Words({{"IMMediate", Of(SampleSource::Immediate)}, {"TIMer", Of(SampleSource::Timer)}}),
         [](S& s, double v) { s.sampleSource = As<SampleSource>(v); },
         [](const S& s) { return Of(s.sampleSource); }},
        {"SAMPle:TIMer", Number(0, 3600), [](S& s, double v) { s.sampleTimerSeconds = v; },
         [](const S& s) { return s.sampleTimerSeconds; }},
    };
}

// Both closures hold their own copy of the row. They outlive the list it came from, which
// SettingCommands drops after its loop, so capturing by reference would leave them dangling.
CommandEntry ChannelEntry(const ChannelSetting& setting) {
    auto set = [setting](CommandContext& ctx) {
        // The value comes first and the channel list may follow; a query takes the list alone, as
        // its first parameter.
        if (!CountParameters(ctx, 1, 2)) {
            return;
        }
        // The value and the channels are both read before either is checked, so ReadChannels runs
        // even after a bad value. Storing starts only when both succeeded, so a bad list never
        // leaves some channels changed and others not.
        const std::optional<double> value = ReadValue(ctx, ctx.parameters[0], setting.value);
        // A null pointer stands for a command without a channel list; which channels that means is
        // decided in ReadChannels.
        const std::optional<std::vector<int>> channels =
            ReadChannels(ctx, ctx.parameters.size() > 1 ? &ctx.parameters[1] : nullptr);
        if (!value || !channels) {
            return;
        }
        for (int channel : *channels) {
            setting.store(ctx.state.settings.Channel(channel), *value);
        }
    };
    auto query = [setting](CommandContext& ctx) {
        if (!CountParameters(ctx, 0, 1)) {
            return;
        }
        const std::optional<std::vector<int>> channels =
            ReadChannels(ctx, ctx.parameters.empty() ? nullptr : &ctx.parameters[0]);
        if (!channels) {
            return;
        }
        for (std::size_t i = 0; i < channels->size(); ++i) {
            // The comma goes before each value but the first, so three channels give three values
            // and two commas, in the order of the list.
            if (i > 0) {
                ctx.field += ',';
            }
            // Appends, as the reply grows channel by channel; an instrument query has a single
            // value and assigns it.
            ctx.field +=
                ShowValue(setting.value, setting.load(ctx.state.settings.Channel((*channels)[i])));
        }
    };
    return {HeaderPattern(setting.pattern), set, query};
}

// The counterpart of ChannelEntry for settings without channels: a set takes exactly one parameter
// and a query none, so a channel list here fails the count.
CommandEntry InstrumentEntry(const InstrumentSetting& setting) {
    auto set = [setting](CommandContext& ctx) {
        if (!CountParameters(ctx, 1, 1)) {
            return;
        }
        // When the value cannot be read the setting keeps its old value.
        if (const auto value = ReadValue(ctx, ctx.parameters[0], setting.value)) {
            setting.store(ctx.state.settings, *value);
        }
    };
    auto query = [setting](CommandContext& ctx) {
        if (CountParameters(ctx, 0, 0)) {
            ctx.field = ShowValue(setting.value, setting.load(ctx.state.settings));
        }
    };
    return {HeaderPattern(setting.pattern), set, query};
}

} // namespace

// Channel rows come before instrument rows, each in the order written. The entries own copies of
// their rows, so the table does not depend on the two lists after this returns.
std::vector<CommandEntry> SettingCommands() {
    std::vector<CommandEntry> table;
    for (const ChannelSetting& setting : ChannelSettingCommands()) {
        table.push_back(ChannelEntry(setting));
    }
    for (const InstrumentSetting& setting : InstrumentSettingCommands()) {
        table.push_back(InstrumentEntry(setting));
    }
    return table;
}

} // namespace qvsim
