#include "CommandTable.h"

#include "ScpiChannelList.h"
#include "ScpiText.h"

#include <cmath>
#include <optional>

namespace qvsim {
namespace {

// A word a parameter may take, and the value it stands for.
struct Choice {
    std::string_view mnemonic;
    double value;
};

enum class ValueKind {
    Words,   // one of `choices`
    Boolean, // ON/OFF, or a number rounded to the nearest integer (non-zero is ON)
    Number,  // within [min, max], or one of `choices` (MIN, MAX, DEF)
    Integer, // a number rounded to the nearest integer, then within [min, max]
};

struct ValueRule {
    ValueKind kind;
    std::vector<Choice> choices;
    double min = 0.0;
    double max = 0.0;
};

ValueRule Words(std::vector<Choice> choices) {
    return {ValueKind::Words, std::move(choices)};
}
ValueRule Boolean() {
    return {ValueKind::Boolean, {{"ON", 1.0}, {"OFF", 0.0}}};
}
ValueRule Number(double min, double max, std::vector<Choice> namedValues = {}) {
    return {ValueKind::Number, std::move(namedValues), min, max};
}
ValueRule Integer(double min, double max) {
    return {ValueKind::Integer, {}, min, max};
}

std::optional<double> ReadValue(CommandContext& ctx, const Parameter& parameter,
                                const ValueRule& rule) {
    if (parameter.kind == ParameterKind::Word) {
        for (const Choice& choice : rule.choices) {
            if (MatchesMnemonic(choice.mnemonic, parameter.text)) {
                return choice.value;
            }
        }
        const bool takesWords = !rule.choices.empty();
        ctx.Fail(takesWords ? ScpiError::IllegalParameterValue : ScpiError::DataTypeError);
        return std::nullopt;
    }
    if (parameter.kind != ParameterKind::Number || rule.kind == ValueKind::Words) {
        ctx.Fail(ScpiError::DataTypeError);
        return std::nullopt;
    }
    const ParsedNumber number = ParseDecimal(parameter.text);
    if (number.error) {
        ctx.Fail(*number.error == NumberError::OutOfRange ? ScpiError::DataOutOfRange
                                                          : ScpiError::SyntaxError);
        return std::nullopt;
    }
    double value = number.value;
    if (rule.kind == ValueKind::Boolean) {
        return std::round(value) != 0.0 ? 1.0 : 0.0;
    }
    if (rule.kind == ValueKind::Integer) {
        value = std::round(value);
    }
    if (value < rule.min || value > rule.max) {
        ctx.Fail(ScpiError::DataOutOfRange);
        return std::nullopt;
    }
    return value;
}

// A setting as its query shows it: a word in its short form, or a number in NR3.
std::string ShowValue(const ValueRule& rule, double value) {
    if (rule.kind == ValueKind::Words || rule.kind == ValueKind::Boolean) {
        for (const Choice& choice : rule.choices) {
            if (choice.value == value) {
                return std::string(ShortForm(choice.mnemonic));
            }
        }
    }
    return FormatNr3(value);
}

// The channels a command acts on: its channel list, or all of them.
std::optional<std::vector<int>> ReadChannels(CommandContext& ctx, const Parameter* parameter) {
    if (parameter == nullptr) {
        std::vector<int> all;
        for (int channel = kFirstChannel; channel <= kLastChannel; ++channel) {
            all.push_back(channel);
        }
        return all;
    }
    if (parameter->kind != ParameterKind::ChannelList) {
        ctx.Fail(ScpiError::DataTypeError);
        return std::nullopt;
    }
    ParsedChannelList list = ParseChannelList(parameter->text);
    if (list.error != ScpiError::None) {
        ctx.Fail(list.error);
        return std::nullopt;
    }
    return std::move(list.channels);
}

bool CountParameters(CommandContext& ctx, std::size_t least, std::size_t most) {
    if (ctx.parameters.size() > most) {
        ctx.Fail(ScpiError::ParameterNotAllowed);
        return false;
    }
    if (ctx.parameters.size() < least) {
        ctx.Fail(ScpiError::MissingParameter);
        return false;
    }
    return true;
}

struct ChannelSetting {
    std::string_view pattern;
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

template <typename Enum> Enum As(double value) {
    return static_cast<Enum>(static_cast<int>(value));
}
template <typename Enum> double Of(Enum value) {
    return static_cast<double>(static_cast<int>(value));
}

// The commands that set (and query) one setting of each listed channel.
std::vector<ChannelSetting> ChannelSettingCommands() {
    using T = ThermocoupleType;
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

CommandEntry ChannelEntry(const ChannelSetting& setting) {
    auto set = [setting](CommandContext& ctx) {
        if (!CountParameters(ctx, 1, 2)) {
            return;
        }
        const std::optional<double> value = ReadValue(ctx, ctx.parameters[0], setting.value);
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
            if (i > 0) {
                ctx.field += ',';
            }
            ctx.field +=
                ShowValue(setting.value, setting.load(ctx.state.settings.Channel((*channels)[i])));
        }
    };
    return {HeaderPattern(setting.pattern), set, query};
}

CommandEntry InstrumentEntry(const InstrumentSetting& setting) {
    auto set = [setting](CommandContext& ctx) {
        if (!CountParameters(ctx, 1, 1)) {
            return;
        }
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

void SetScanList(CommandContext& ctx) {
    if (!CountParameters(ctx, 1, 1)) {
        return;
    }
    const Parameter& parameter = ctx.parameters[0];
    if (parameter.kind != ParameterKind::ChannelList) {
        ctx.Fail(ScpiError::DataTypeError);
        return;
    }
    if (auto channels = ReadChannels(ctx, &parameter)) {
        ctx.state.settings.scanList = std::move(*channels);
    }
}

void QueryScanList(CommandContext& ctx) {
    if (!CountParameters(ctx, 0, 0)) {
        return;
    }
    ctx.field = "(@";
    const std::vector<int>& list = ctx.state.settings.scanList;
    for (std::size_t i = 0; i < list.size(); ++i) {
        ctx.field += (i > 0 ? "," : "") + std::to_string(list[i]);
    }
    ctx.field += ')';
}

// INIT: starts a scan, or says why not. A refused scan also drops the previous readings.
bool StartScan(CommandContext& ctx) {
    ScanState& scan = ctx.state.scan;
    if (scan.RunningAt(ctx.now)) {
        ctx.Fail(ScpiError::InitIgnored);
        return false;
    }
    const InstrumentSettings& settings = ctx.state.settings;
    const auto readingCount = static_cast<std::size_t>(settings.triggerCount) *
                              static_cast<std::size_t>(settings.sampleCount);
    if (settings.terminals == Terminals::Front || settings.scanList.empty() ||
        readingCount > kReadingMemory) {
        ctx.Fail(ScpiError::SettingsConflict);
        scan = ScanState{};
        return false;
    }
    scan.taken = true;
    scan.readings = TakeScan(settings, ctx.now, ctx.state.scenario);
    scan.end = scan.readings.back().doneAt;
    return true;
}

void Initiate(CommandContext& ctx) {
    if (CountParameters(ctx, 0, 0)) {
        StartScan(ctx);
    }
}

void Abort(CommandContext& ctx) {
    if (!CountParameters(ctx, 0, 0)) {
        return;
    }
    ScanState& scan = ctx.state.scan;
    if (scan.RunningAt(ctx.now)) {
        std::erase_if(scan.readings, [&](const Reading& r) { return r.doneAt > ctx.now; });
        scan.end = ctx.now;
    }
}

void AnswerReadings(CommandContext& ctx) {
    ScanState& scan = ctx.state.scan;
    if (!scan.taken) {
        ctx.Fail(ScpiError::DataCorruptOrStale);
        return;
    }
    if (scan.RunningAt(ctx.now)) {
        ctx.now = scan.end; // FETC? waits for the scan to finish
    }
    if (scan.readings.empty()) {
        ctx.Fail(ScpiError::DataCorruptOrStale);
        return;
    }
    const std::size_t count = ctx.state.options.floodFetchCount
                                  ? static_cast<std::size_t>(*ctx.state.options.floodFetchCount)
                                  : scan.readings.size();
    ctx.field.reserve(count * 15);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            ctx.field += ',';
        }
        const double value = scan.readings[i % scan.readings.size()].value;
        ctx.field +=
            ctx.state.options.personality.shortReadings ? FormatShortest(value) : FormatNr3(value);
    }
}

void Fetch(CommandContext& ctx) {
    if (CountParameters(ctx, 0, 0)) {
        AnswerReadings(ctx);
    }
}

void Read(CommandContext& ctx) {
    if (CountParameters(ctx, 0, 0) && StartScan(ctx)) {
        AnswerReadings(ctx);
    }
}

void NextError(CommandContext& ctx) {
    if (CountParameters(ctx, 0, 0)) {
        ctx.field = ctx.state.errors.PopFormatted();
    }
}

std::vector<CommandEntry> BuildTable() {
    std::vector<CommandEntry> table;
    for (const ChannelSetting& setting : ChannelSettingCommands()) {
        table.push_back(ChannelEntry(setting));
    }
    for (const InstrumentSetting& setting : InstrumentSettingCommands()) {
        table.push_back(InstrumentEntry(setting));
    }
    table.push_back({HeaderPattern("ROUTe:SCAN"), SetScanList, QueryScanList});
    table.push_back({HeaderPattern("SYSTem:ERRor[:NEXT]"), {}, NextError});
    table.push_back({HeaderPattern("INITiate[:IMMediate]"), Initiate, {}});
    table.push_back({HeaderPattern("ABORt"), Abort, {}});
    table.push_back({HeaderPattern("FETCh"), {}, Fetch});
    table.push_back({HeaderPattern("READ"), {}, Read});
    return table;
}

std::vector<CommonEntry> BuildCommonTable() {
    auto noParameters = [](CommandHandler handler) {
        return CommandHandler([handler](CommandContext& ctx) {
            if (CountParameters(ctx, 0, 0)) {
                handler(ctx);
            }
        });
    };
    return {
        {"*IDN", {}, noParameters([](CommandContext& ctx) {
             ctx.field = "QVLABS," + ctx.state.options.idnModel + ",SIM005318,1.0.0";
         })},
        {"*RST",
         noParameters([](CommandContext& ctx) {
             ctx.state.settings = InstrumentSettings{};
             ctx.state.scan = ScanState{};
         }),
         {}},
        {"*CLS", noParameters([](CommandContext& ctx) { ctx.state.errors.Clear(); }), {}},
        {"*OPC", {}, noParameters([](CommandContext& ctx) {
             if (ctx.state.scan.RunningAt(ctx.now)) {
                 ctx.now = ctx.state.scan.end;
             }
             ctx.field = "1";
         })},
        {"*ESE",
         [](CommandContext& ctx) {
             if (CountParameters(ctx, 1, 1)) {
                 if (const auto value = ReadValue(ctx, ctx.parameters[0], Integer(0, 255))) {
                     ctx.state.errors.SetEventEnable(static_cast<int>(*value));
                 }
             }
         },
         noParameters([](CommandContext& ctx) {
             ctx.field = std::to_string(ctx.state.errors.EventEnable());
         })},
        {"*ESR", {}, noParameters([](CommandContext& ctx) {
             ctx.field = std::to_string(ctx.state.errors.TakeEventStatus());
         })},
        // The self-test every IEEE 488.2 instrument answers: 0, passed; it changes nothing.
        {"*TST", {}, noParameters([](CommandContext& ctx) { ctx.field = "0"; })},
    };
}

} // namespace

const std::vector<CommandEntry>& CommandTable() {
    static const std::vector<CommandEntry> table = BuildTable();
    return table;
}

const std::vector<CommonEntry>& CommonCommandTable() {
    static const std::vector<CommonEntry> table = BuildCommonTable();
    return table;
}

} // namespace qvsim
