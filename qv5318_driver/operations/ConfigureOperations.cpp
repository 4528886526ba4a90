// The attribute setters and the Configure operations. Each argument's values, SCPI words and
// limits are in the tables below (with the header's QV5318_VAL_* names where it has them); the
// operations pass the caller's values through them, which checks them, builds the commands and
// words the message of a value they reject.
#include "Arguments.h"
#include "DetailText.h"
#include "NumberText.h"
#include "OperationSupport.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qv5318 {
namespace {

constexpr Word kOffOn[]{{.value = 0, .scpi = "OFF"}, {.value = 1, .scpi = "ON"}};

// ---- The attributes: all session-wide, each one SCPI setting.

enum class AttributeType { Int32, Boolean };

struct AttributeInfo {
    ViAttr id;
    const char* name;
    AttributeType type;
    std::string_view header;
    std::span<const Word> words = {}; // empty: a number from min to max
    int min = 0;                      // for a number; RangeCheck applies them
    int max = 0;
};

constexpr Word kUnits[]{
    {.value = QV5318_VAL_UNITS_CELSIUS, .scpi = "C"},
    {.value = QV5318_VAL_UNITS_FAHRENHEIT, .scpi = "F"},
    {.value = QV5318_VAL_UNITS_KELVIN, .scpi = "K"},
};
constexpr Word kTerminals[]{
    {.value = QV5318_VAL_TERMINALS_FRONT, .scpi = "FRON"},
    {.value = QV5318_VAL_TERMINALS_CARD, .scpi = "REAR"},
};
constexpr Word kAutoZero[]{
    {.value = QV5318_VAL_AUTO_ZERO_OFF, .scpi = "OFF"},
    {.value = QV5318_VAL_AUTO_ZERO_ONCE, .scpi = "ONCE", .actsOnce = true},
    {.value = QV5318_VAL_AUTO_ZERO_ON, .scpi = "ON"},
};

constexpr AttributeInfo kAttributes[]{
    {.id = QV5318_ATTR_TEMPERATURE_UNITS,
     .name = "QV5318_ATTR_TEMPERATURE_UNITS",
     .type = AttributeType::Int32,
     .header = "UNIT:TEMP",
     .words = kUnits},
    {.id = QV5318_ATTR_INPUT_TERMINALS,
     .name = "QV5318_ATTR_INPUT_TERMINALS",
     .type = AttributeType::Int32,
     .header = "ROUT:TERM",
     .words = kTerminals},
    {.id = QV5318_ATTR_OPEN_TC_CHECK,
     .name = "QV5318_ATTR_OPEN_TC_CHECK",
     .type = AttributeType::Int32,
     .header = "TEMP:TC:CHEC",
     .words = kOffOn},
    {.id = QV5318_ATTR_DISPLAY_ENABLED,
     .name = "QV5318_ATTR_DISPLAY_ENABLED",
     .type = AttributeType::Boolean,
     .header = "DISP",
     .words = kOffOn},
    // Milliseconds from the caller, seconds to the instrument.
    {.id = QV5318_ATTR_CHANNEL_DELAY_MS,
     .name = "QV5318_ATTR_CHANNEL_DELAY_MS",
     .type = AttributeType::Int32,
     .header = "ROUT:CHAN:DEL",
     .min = 0,
     .max = 60000},
    {.id = QV5318_ATTR_AUTO_ZERO,
     .name = "QV5318_ATTR_AUTO_ZERO",
     .type = AttributeType::Int32,
     .header = "ZERO:AUTO",
     .words = kAutoZero},
};

// ---- The Configure operations' arguments, operation by operation.

// ConfigureMeasurement: FUNC, the range (an auto-range word, or the largest expected reading),
// the resolution.
constexpr Word kFunctions[]{
    {.value = QV5318_VAL_DC_VOLTS, .scpi = "VOLT", .meaning = "DC volts"},
    {.value = QV5318_VAL_TEMPERATURE, .scpi = "TEMP", .meaning = "temperature"},
};
constexpr Choice kFunction{
    .argument = "function", .header = "FUNC", .words = kFunctions, .listing = Listing::NameFirst};
// While the instrument picks the range, a cached one no longer holds.
constexpr Special kAutoRange[]{
    {.value = QV5318_VAL_AUTO_RANGE_ON,
     .word = "ON",
     .header = "TEMP:RANG:AUTO",
     .implies = {.header = "TEMP:RANG"}},
    {.value = QV5318_VAL_AUTO_RANGE_OFF, .word = "OFF", .header = "TEMP:RANG:AUTO"},
    {.value = QV5318_VAL_AUTO_RANGE_ONCE,
     .word = "ONCE",
     .header = "TEMP:RANG:AUTO",
     .implies = {.header = "TEMP:RANG"},
     .actsOnce = true},
};
constexpr Number kRange{.argument = "range",
                        .header = "TEMP:RANG",
                        .min = 0.001,
                        .max = 1e4,
                        .specials = kAutoRange,
                        .implies = {.header = "TEMP:RANG:AUTO", .value = "OFF"}};
constexpr Number kResolution{
    .argument = "resolution", .header = "TEMP:RES", .min = 1e-5, .max = 1.0};

// ConfigureTransducerType (the header names only the thermocouple).
constexpr Word kTransducers[]{
    {.value = QV5318_VAL_THERMOCOUPLE, .scpi = "TC", .meaning = "thermocouple"},
    {.value = 2, .scpi = "THER", .meaning = "thermistor"},
    {.value = 3, .scpi = "RTD", .meaning = "2-wire RTD"},
    {.value = 4, .scpi = "FRTD", .meaning = "4-wire RTD"},
};
constexpr Choice kTransducer{
    .argument = "transducer type", .header = "TEMP:TRAN", .words = kTransducers};

// ConfigureThermocouple: the card's types and the reference junction.
constexpr Word kThermocouples[]{
    {.value = QV5318_VAL_TEMP_TC_B, .scpi = "B"}, {.value = QV5318_VAL_TEMP_TC_E, .scpi = "E"},
    {.value = QV5318_VAL_TEMP_TC_J, .scpi = "J"}, {.value = QV5318_VAL_TEMP_TC_K, .scpi = "K"},
    {.value = QV5318_VAL_TEMP_TC_N, .scpi = "N"}, {.value = QV5318_VAL_TEMP_TC_R, .scpi = "R"},
    {.value = QV5318_VAL_TEMP_TC_S, .scpi = "S"}, {.value = QV5318_VAL_TEMP_TC_T, .scpi = "T"},
};
constexpr Choice kThermocouple{.argument = "thermocouple type",
                               .header = "TEMP:TC:TYPE",
                               .words = kThermocouples,
                               .listing = Listing::CardsOwn};
constexpr Word kJunctions[]{
    {.value = QV5318_VAL_TEMP_REF_JUNC_INTERNAL, .scpi = "INT", .meaning = "internal"},
    {.value = QV5318_VAL_TEMP_REF_JUNC_FIXED, .scpi = "FIX", .meaning = "fixed"},
};
constexpr Choice kJunction{
    .argument = "reference junction", .header = "TEMP:TC:RJUN:TYPE", .words = kJunctions};

// ConfigureApertureTimeInfo: the units pick the command, NPLC or APER. Both set the same
// integration time, so each makes the other's cached value stale.
constexpr Word kApertureUnitWords[]{
    {.value = QV5318_VAL_APERTURE_SECONDS, .meaning = "seconds"},
    {.value = QV5318_VAL_APERTURE_POWER_CYCLES, .meaning = "power-line cycles"},
};
constexpr Choice kApertureUnits{
    .argument = "aperture units", .words = kApertureUnitWords, .verb = "are"};
constexpr Special kApertureSettings[]{
    {.value = QV5318_VAL_APERTURE_MIN, .word = "MIN"},
    {.value = QV5318_VAL_APERTURE_DEFAULT, .word = "DEF"},
    {.value = QV5318_VAL_APERTURE_MAX, .word = "MAX"},
};
constexpr Number kAperturePowerCycles{.argument = "aperture",
                                      .header = "TEMP:NPLC",
                                      .min = 0.02,
                                      .max = 100.0,
                                      .unit = " PLC",
                                      .specials = kApertureSettings,
                                      .implies = {.header = "TEMP:APER"}};
constexpr Number kApertureSeconds{.argument = "aperture",
                                  .header = "TEMP:APER",
                                  .min = 0.0004,
                                  .max = 2.0,
                                  .unit = " s",
                                  .specials = kApertureSettings,
                                  .implies = {.header = "TEMP:NPLC"}};

// ConfigureFilter: type, count, window (per cent of the reading), on or off.
constexpr Word kFilterTypes[]{
    {.value = QV5318_VAL_FILTER_MOVING, .scpi = "MOV", .meaning = "moving"},
    {.value = QV5318_VAL_FILTER_REPEATING, .scpi = "REP", .meaning = "repeating"},
};
constexpr Choice kFilterType{
    .argument = "filter type", .header = "TEMP:AVER:TCON", .words = kFilterTypes};
constexpr Number kFilterCount{
    .argument = "filter count", .header = "TEMP:AVER:COUN", .min = 1, .max = 100};
constexpr Number kFilterWindow{.argument = "filter window",
                               .header = "TEMP:AVER:WIND",
                               .min = 0.0,
                               .max = 10.0,
                               .limitsUnit = " %"};
constexpr Choice kFilterState{.argument = "filter state", .header = "TEMP:AVER", .words = kOffOn};

// ConfigureTrigger: the source and the delay (the header names no auto-delay values).
constexpr Word kTriggerSources[]{
    {.value = QV5318_VAL_IMMEDIATE, .scpi = "IMM", .meaning = "immediate"},
    {.value = QV5318_VAL_EXTERNAL, .scpi = "EXT", .meaning = "external"},
    {.value = QV5318_VAL_SOFTWARE_TRIG, .scpi = "BUS", .meaning = "software"},
};
constexpr Choice kTriggerSource{
    .argument = "trigger source", .header = "TRIG:SOUR", .words = kTriggerSources};
// While the instrument picks the delay, a cached number no longer holds.
constexpr Special kAutoDelay[]{
    {.value = -1.0,
     .word = "ON",
     .meaning = "auto",
     .header = "TRIG:DEL:AUTO",
     .implies = {.header = "TRIG:DEL"}},
    {.value = -2.0, .word = "OFF", .meaning = "auto off", .header = "TRIG:DEL:AUTO"},
};
constexpr Number kTriggerDelay{.argument = "trigger delay",
                               .header = "TRIG:DEL",
                               .min = 0.0,
                               .max = 3600.0,
                               .unit = " s",
                               .specials = kAutoDelay,
                               .implies = {.header = "TRIG:DEL:AUTO", .value = "OFF"}};

// ConfigureMultiPoint: the scan list, the counts, the sample source and its interval.
constexpr Number kTriggerCount{
    .argument = "trigger count", .header = "TRIG:COUN", .min = 1, .max = 50000};
constexpr Number kSampleCount{
    .argument = "sample count", .header = "SAMP:COUN", .min = 1, .max = 50000};
constexpr Word kSampleSources[]{
    {.value = QV5318_VAL_IMMEDIATE, .scpi = "IMM", .meaning = "immediate"},
    {.value = QV5318_VAL_INTERVAL, .scpi = "TIM", .meaning = "interval"},
};
constexpr Choice kSampleSource{
    .argument = "sample trigger", .header = "SAMP:SOUR", .words = kSampleSources};
constexpr Number kSampleInterval{
    .argument = "sample interval", .header = "SAMP:TIM", .min = 0.0, .max = 3600.0, .unit = " s"};

// ---- Setting an attribute.

const AttributeInfo* FindAttribute(ViAttr id) {
    for (const AttributeInfo& info : kAttributes) {
        if (info.id == id) {
            return &info;
        }
    }
    return nullptr;
}

// The values an attribute takes: its words' values, or its numbers' limits.
std::pair<int, int> Limits(const AttributeInfo& info) {
    if (info.words.empty()) {
        return {info.min, info.max};
    }
    std::pair<int, int> limits{info.words.front().value, info.words.front().value};
    for (const Word& word : info.words) {
        limits = {std::min(limits.first, word.value), std::max(limits.second, word.value)};
    }
    return limits;
}

const char* TypeName(AttributeType type) {
    return type == AttributeType::Int32 ? "ViInt32" : "ViBoolean";
}

Outcome SetAttribute(Session& session, const char* operation, ViConstString channelName, ViAttr id,
                     AttributeType type, int value) {
    const AttributeInfo* info = FindAttribute(id);
    if (info == nullptr) {
        return Outcome{IVI_ERROR_INVALID_ATTRIBUTE, std::string(operation) + ": attribute " +
                                                        FormatInt(static_cast<std::int64_t>(id)) +
                                                        " is not one of this driver's."};
    }
    if (info->type != type) {
        return Outcome{QV5318_ERROR_ATTRIBUTE_TYPE_MISMATCH,
                       std::string(info->name) + " is a " + TypeName(info->type) +
                           "; set it with QV5318_SetAttribute" + TypeName(info->type) + "."};
    }
    if (channelName != nullptr && channelName[0] != '\0') {
        return Outcome{IVI_ERROR_UNKNOWN_CHANNEL_NAME,
                       std::string(info->name) + " belongs to the session: channel name " +
                           Quoted(channelName, 24) + " must be VI_NULL or \"\"."};
    }
    const auto [min, max] = Limits(*info);
    const auto outOfRange = [&, min = min, max = max] {
        return InvalidValue(operation, std::string(info->name) + " takes " + FormatInt(min) +
                                           " to " + FormatInt(max) + ", not " + FormatInt(value));
    };
    Command command{.header = info->header};
    if (!info->words.empty()) {
        const Word* word = FindWord(info->words, value);
        if (word == nullptr) {
            return outOfRange();
        }
        command.value = word->scpi;
        command.cacheable = !word->actsOnce;
    } else {
        if (session.GetOptions().rangeCheck && (value < min || value > max)) {
            return outOfRange();
        }
        command.value = FormatReal(value / 1000.0); // the instrument takes seconds
    }
    return RefusedSetting(session.Apply(std::span(&command, 1), AllChannels()));
}

} // namespace
} // namespace qv5318

using namespace qv5318;

ViStatus QV5318_SetAttributeViInt32(ViSession session, ViConstString channelName,
                                    ViAttr attributeId, ViInt32 value) {
    constexpr const char* kOperation = "QV5318_SetAttributeViInt32";
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet&) {
        return SetAttribute(s, kOperation, channelName, attributeId, AttributeType::Int32, value);
    });
}

ViStatus QV5318_SetAttributeViBoolean(ViSession session, ViConstString channelName,
                                      ViAttr attributeId, ViBoolean value) {
    constexpr const char* kOperation = "QV5318_SetAttributeViBoolean";
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet&) {
        return SetAttribute(s, kOperation, channelName, attributeId, AttributeType::Boolean,
                            value != VI_FALSE ? 1 : 0);
    });
}

ViStatus QV5318_ConfigureMeasurement(ViSession session, ViInt32 function, ViReal64 range,
                                     ViReal64 resolution) {
    constexpr const char* kOperation = "QV5318_ConfigureMeasurement";
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet& channels) {
        CallCommands commands(s, kOperation, Scope::Channels);
        commands.AddWord(kFunction, function);
        commands.AddReal(kRange, range);
        commands.AddReal(kResolution, resolution);
        return commands.ApplyTo(channels);
    });
}

ViStatus QV5318_ConfigureTransducerType(ViSession session, ViInt32 transducerType) {
    constexpr const char* kOperation = "QV5318_ConfigureTransducerType";
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet& channels) {
        CallCommands commands(s, kOperation, Scope::Channels);
        commands.AddWord(kTransducer, transducerType);
        return commands.ApplyTo(channels);
    });
}

ViStatus QV5318_ConfigureThermocouple(ViSession session, ViInt32 thermocoupleType,
                                      ViInt32 referenceJunctionType) {
    constexpr const char* kOperation = "QV5318_ConfigureThermocouple";
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet& channels) {
        CallCommands commands(s, kOperation, Scope::Channels);
        commands.AddWord(kThermocouple, thermocoupleType);
        commands.AddWord(kJunction, referenceJunctionType);
        return commands.ApplyTo(channels);
    });
}

ViStatus QV5318_ConfigureApertureTimeInfo(ViSession session, ViReal64 apertureTime,
                                          ViInt32 apertureTimeUnits) {
    constexpr const char* kOperation = "QV5318_ConfigureApertureTimeInfo";
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet& channels) {
        CallCommands commands(s, kOperation, Scope::Channels);
        if (const Word* units = commands.Pick(kApertureUnits, apertureTimeUnits)) {
            commands.AddReal(units->value == QV5318_VAL_APERTURE_POWER_CYCLES ? kAperturePowerCycles
                                                                              : kApertureSeconds,
                             apertureTime);
        }
        return commands.ApplyTo(channels);
    });
}

ViStatus QV5318_ConfigureFilter(ViSession session, ViInt32 filterType, ViInt32 filterCount,
                                ViReal64 filterWindow, ViBoolean filterEnabled) {
    constexpr const char* kOperation = "QV5318_ConfigureFilter";
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet& channels) {
        CallCommands commands(s, kOperation, Scope::Channels);
        commands.AddWord(kFilterType, filterType);
        commands.AddInteger(kFilterCount, filterCount);
        commands.AddReal(kFilterWindow, filterWindow);
        commands.AddWord(kFilterState, filterEnabled != VI_FALSE ? 1 : 0);
        return commands.ApplyTo(channels);
    });
}

ViStatus QV5318_ConfigureTrigger(ViSession session, ViInt32 triggerSource, ViReal64 triggerDelay) {
    constexpr const char* kOperation = "QV5318_ConfigureTrigger";
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet&) {
        CallCommands commands(s, kOperation, Scope::Instrument);
        commands.AddWord(kTriggerSource, triggerSource);
        commands.AddReal(kTriggerDelay, triggerDelay);
        return commands.ApplyTo(AllChannels());
    });
}

ViStatus QV5318_ConfigureMultiPoint(ViSession session, ViInt32 triggerCount, ViInt32 sampleCount,
                                    ViInt32 sampleTrigger, ViReal64 sampleInterval) {
    constexpr const char* kOperation = "QV5318_ConfigureMultiPoint";
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet& channels) {
        CallCommands commands(s, kOperation, Scope::Instrument);
        commands.Add(Command{.header = "ROUT:SCAN", .value = "(@" + channels.text + ")"});
        commands.AddInteger(kTriggerCount, triggerCount);
        commands.AddInteger(kSampleCount, sampleCount);
        commands.AddWord(kSampleSource, sampleTrigger);
        // The interval only matters to the interval trigger, as in the class definition.
        if (sampleTrigger == QV5318_VAL_INTERVAL) {
            commands.AddReal(kSampleInterval, sampleInterval);
        }
        return commands.ApplyTo(channels);
    });
}
