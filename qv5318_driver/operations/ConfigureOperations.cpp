// The attribute setters and the Configure operations: checks, then SCPI settings.
#include "DetailText.h"
#include "NumberText.h"
#include "OperationSupport.h"

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qv5318 {
namespace {

// A SCPI word that stands for one of the driver's enumerated values.
struct Word {
    int value;
    std::string_view text;
};

std::optional<std::string_view> WordFor(std::span<const Word> words, int value) {
    for (const Word& word : words) {
        if (word.value == value) {
            return word.text;
        }
    }
    return std::nullopt;
}

constexpr std::array kOffOn{Word{0, "OFF"}, Word{1, "ON"}};

enum class AttributeType { Int32, Boolean };

struct AttributeInfo {
    ViAttr id;
    const char* name;
    AttributeType type;
    std::string_view header;
    int min, max;                // the values it takes; RangeCheck applies them to a number
    std::span<const Word> words; // empty: a number
    std::span<const int> uncacheable = {};
};

constexpr std::array kUnits{Word{1, "C"}, Word{2, "F"}, Word{3, "K"}};
constexpr std::array kTerminals{Word{0, "FRON"}, Word{1, "REAR"}};
constexpr std::array kAutoZero{Word{0, "OFF"}, Word{1, "ONCE"}, Word{2, "ON"}};
constexpr std::array kOnce{1}; // ZERO:AUTO ONCE zeroes once and leaves the setting off

constexpr std::array kAttributes{
    AttributeInfo{QV5318_ATTR_TEMPERATURE_UNITS, "QV5318_ATTR_TEMPERATURE_UNITS",
                  AttributeType::Int32, "UNIT:TEMP", 1, 3, kUnits},
    AttributeInfo{QV5318_ATTR_INPUT_TERMINALS, "QV5318_ATTR_INPUT_TERMINALS", AttributeType::Int32,
                  "ROUT:TERM", 0, 1, kTerminals},
    AttributeInfo{QV5318_ATTR_OPEN_TC_CHECK, "QV5318_ATTR_OPEN_TC_CHECK", AttributeType::Int32,
                  "TEMP:TC:CHEC", 0, 1, kOffOn},
    AttributeInfo{QV5318_ATTR_DISPLAY_ENABLED, "QV5318_ATTR_DISPLAY_ENABLED",
                  AttributeType::Boolean, "DISP", 0, 1, kOffOn},
    AttributeInfo{QV5318_ATTR_CHANNEL_DELAY_MS,
                  "QV5318_ATTR_CHANNEL_DELAY_MS",
                  AttributeType::Int32,
                  "ROUT:CHAN:DEL",
                  0,
                  60000,
                  {}},
    AttributeInfo{QV5318_ATTR_AUTO_ZERO, "QV5318_ATTR_AUTO_ZERO", AttributeType::Int32, "ZERO:AUTO",
                  0, 2, kAutoZero, kOnce},
};

const AttributeInfo* FindAttribute(ViAttr id) {
    for (const AttributeInfo& info : kAttributes) {
        if (info.id == id) {
            return &info;
        }
    }
    return nullptr;
}

std::string AttributeNumber(ViAttr id) {
    return FormatInt(static_cast<std::int64_t>(id));
}

Outcome SetAttribute(Session& session, const char* operation, ViConstString channelName, ViAttr id,
                     AttributeType type, int value) {
    const AttributeInfo* info = FindAttribute(id);
    if (info == nullptr) {
        return Outcome{IVI_ERROR_INVALID_ATTRIBUTE, std::string(operation) + ": attribute " +
                                                        AttributeNumber(id) +
                                                        " is not one of this driver's."};
    }
    if (info->type != type) {
        return Outcome{QV5318_ERROR_ATTRIBUTE_TYPE_MISMATCH,
                       std::string(info->name) + " is a " +
                           (info->type == AttributeType::Int32 ? "ViInt32" : "ViBoolean") +
                           "; set it with QV5318_SetAttribute" +
                           (info->type == AttributeType::Int32 ? "ViInt32" : "ViBoolean") + "."};
    }
    if (channelName != nullptr && channelName[0] != '\0') {
        return Outcome{IVI_ERROR_UNKNOWN_CHANNEL_NAME,
                       std::string(info->name) + " belongs to the session: channel name " +
                           Quoted(channelName, 24) + " must be VI_NULL or \"\"."};
    }
    const auto outOfRange = [&] {
        return InvalidValue(operation, std::string(info->name) + " takes " + FormatInt(info->min) +
                                           " to " + FormatInt(info->max) + ", not " +
                                           FormatInt(value));
    };
    std::string text;
    if (!info->words.empty()) {
        const auto word = WordFor(info->words, value);
        if (!word) {
            return outOfRange();
        }
        text = *word;
    } else {
        if (session.GetOptions().rangeCheck && (value < info->min || value > info->max)) {
            return outOfRange();
        }
        text = FormatReal(value / 1000.0); // the instrument takes seconds
    }
    bool cacheable = true;
    for (const int once : info->uncacheable) {
        cacheable = cacheable && once != value;
    }
    const Command command{info->header, text, false, cacheable};
    return session.Apply(std::span(&command, 1), AllChannels());
}

// A real that has no SCPI form: rejected whatever RangeCheck says.
bool IsFinite(double value) {
    return std::isfinite(value);
}

// A real argument as the caller gave it, for a message: "NaN" and "infinity" as such.
std::string ArgumentText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "infinity" : "-infinity";
    }
    return FormatReal(value);
}

bool Within(const Session& session, double value, double min, double max) {
    return !session.GetOptions().rangeCheck || (value >= min && value <= max);
}

bool Within(const Session& session, int value, int min, int max) {
    return !session.GetOptions().rangeCheck || (value >= min && value <= max);
}

std::string WordList(std::span<const Word> words) {
    std::string text;
    for (const Word& word : words) {
        text += (text.empty() ? "" : ", ") + FormatInt(word.value);
    }
    return text;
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
    static constexpr std::array kFunctions{Word{QV5318_VAL_DC_VOLTS, "VOLT"},
                                           Word{QV5318_VAL_TEMPERATURE, "TEMP"}};
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet& channels) {
        const auto functionWord = WordFor(kFunctions, function);
        if (!functionWord) {
            return InvalidValue(kOperation, "function " + FormatInt(function) +
                                                " is neither DC volts (1) nor temperature (108)");
        }
        Command rangeCommand;
        if (range == QV5318_VAL_AUTO_RANGE_ON) {
            // The instrument picks the range from now on: the cached one no longer holds.
            rangeCommand = Command{"TEMP:RANG:AUTO", "ON", true, true, "TEMP:RANG", {}};
        } else if (range == QV5318_VAL_AUTO_RANGE_OFF) {
            rangeCommand = Command{"TEMP:RANG:AUTO", "OFF", true};
        } else if (range == QV5318_VAL_AUTO_RANGE_ONCE) {
            rangeCommand = Command{"TEMP:RANG:AUTO", "ONCE", true, false, "TEMP:RANG", {}};
        } else if (IsFinite(range) && Within(s, range, 0.001, 1e4)) {
            rangeCommand =
                Command{"TEMP:RANG", FormatReal(range), true, true, "TEMP:RANG:AUTO", "OFF"};
        } else {
            return InvalidValue(kOperation, "range " + ArgumentText(range) +
                                                " is not -1, -2, -3 or 0.001 to 10000");
        }
        if (!IsFinite(resolution) || !Within(s, resolution, 1e-5, 1.0)) {
            return InvalidValue(kOperation, "resolution " + ArgumentText(resolution) +
                                                " is outside 0.00001 to 1");
        }
        const std::array commands{Command{"FUNC", std::string(*functionWord), true},
                                  std::move(rangeCommand),
                                  Command{"TEMP:RES", FormatReal(resolution), true}};
        return s.Apply(commands, channels);
    });
}

ViStatus QV5318_ConfigureTransducerType(ViSession session, ViInt32 transducerType) {
    constexpr const char* kOperation = "QV5318_ConfigureTransducerType";
    static constexpr std::array kTransducers{Word{1, "TC"}, Word{2, "THER"}, Word{3, "RTD"},
                                             Word{4, "FRTD"}};
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet& channels) {
        const auto word = WordFor(kTransducers, transducerType);
        if (!word) {
            return InvalidValue(kOperation, "transducer type " + FormatInt(transducerType) +
                                                " is not 1 (thermocouple), 2 (thermistor), 3 "
                                                "(2-wire RTD) or 4 (4-wire RTD)");
        }
        const Command command{"TEMP:TRAN", std::string(*word), true};
        return s.Apply(std::span(&command, 1), channels);
    });
}

ViStatus QV5318_ConfigureThermocouple(ViSession session, ViInt32 thermocoupleType,
                                      ViInt32 referenceJunctionType) {
    constexpr const char* kOperation = "QV5318_ConfigureThermocouple";
    static constexpr std::array kTypes{Word{1, "B"}, Word{4, "E"}, Word{6, "J"},  Word{7, "K"},
                                       Word{8, "N"}, Word{9, "R"}, Word{10, "S"}, Word{11, "T"}};
    static constexpr std::array kJunctions{Word{1, "INT"}, Word{2, "FIX"}};
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet& channels) {
        const auto type = WordFor(kTypes, thermocoupleType);
        if (!type) {
            return InvalidValue(kOperation, "thermocouple type " + FormatInt(thermocoupleType) +
                                                " is not one of the card's (" + WordList(kTypes) +
                                                ")");
        }
        const auto junction = WordFor(kJunctions, referenceJunctionType);
        if (!junction) {
            return InvalidValue(kOperation, "reference junction " +
                                                FormatInt(referenceJunctionType) +
                                                " is not 1 (internal) or 2 (fixed)");
        }
        const std::array commands{Command{"TEMP:TC:TYPE", std::string(*type), true},
                                  Command{"TEMP:TC:RJUN:TYPE", std::string(*junction), true}};
        return s.Apply(commands, channels);
    });
}

ViStatus QV5318_ConfigureApertureTimeInfo(ViSession session, ViReal64 apertureTime,
                                          ViInt32 apertureTimeUnits) {
    constexpr const char* kOperation = "QV5318_ConfigureApertureTimeInfo";
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet& channels) {
        const bool cycles = apertureTimeUnits == QV5318_VAL_APERTURE_POWER_CYCLES;
        if (!cycles && apertureTimeUnits != QV5318_VAL_APERTURE_SECONDS) {
            return InvalidValue(kOperation, "aperture units " + FormatInt(apertureTimeUnits) +
                                                " are not 0 (seconds) or 1 (power-line cycles)");
        }
        std::string value;
        if (apertureTime == QV5318_VAL_APERTURE_MIN) {
            value = "MIN";
        } else if (apertureTime == QV5318_VAL_APERTURE_DEFAULT) {
            value = "DEF";
        } else if (apertureTime == QV5318_VAL_APERTURE_MAX) {
            value = "MAX";
        } else if (IsFinite(apertureTime) && (cycles ? Within(s, apertureTime, 0.02, 100.0)
                                                     : Within(s, apertureTime, 0.0004, 2.0))) {
            value = FormatReal(apertureTime);
        } else {
            return InvalidValue(kOperation, "aperture " + ArgumentText(apertureTime) +
                                                (cycles ? " PLC is not -1, -2, -3 or 0.02 to 100"
                                                        : " s is not -1, -2, -3 or 0.0004 to 2"));
        }
        // NPLC and APER set the same integration time: one makes the other's cached value stale.
        const Command command = cycles ? Command{"TEMP:NPLC", value, true, true, "TEMP:APER", {}}
                                       : Command{"TEMP:APER", value, true, true, "TEMP:NPLC", {}};
        return s.Apply(std::span(&command, 1), channels);
    });
}

ViStatus QV5318_ConfigureFilter(ViSession session, ViInt32 filterType, ViInt32 filterCount,
                                ViReal64 filterWindow, ViBoolean filterEnabled) {
    constexpr const char* kOperation = "QV5318_ConfigureFilter";
    static constexpr std::array kTypes{Word{QV5318_VAL_FILTER_MOVING, "MOV"},
                                       Word{QV5318_VAL_FILTER_REPEATING, "REP"}};
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet& channels) {
        const auto type = WordFor(kTypes, filterType);
        if (!type) {
            return InvalidValue(kOperation, "filter type " + FormatInt(filterType) +
                                                " is not 1 (moving) or 2 (repeating)");
        }
        if (!Within(s, filterCount, 1, 100)) {
            return InvalidValue(kOperation,
                                "filter count " + FormatInt(filterCount) + " is outside 1 to 100");
        }
        if (!IsFinite(filterWindow) || !Within(s, filterWindow, 0.0, 10.0)) {
            return InvalidValue(kOperation, "filter window " + ArgumentText(filterWindow) +
                                                " is outside 0 to 10 %");
        }
        const std::array commands{
            Command{"TEMP:AVER:TCON", std::string(*type), true},
            Command{"TEMP:AVER:COUN", FormatInt(filterCount), true},
            Command{"TEMP:AVER:WIND", FormatReal(filterWindow), true},
            Command{"TEMP:AVER", filterEnabled != VI_FALSE ? "ON" : "OFF", true},
        };
        return s.Apply(commands, channels);
    });
}

ViStatus QV5318_ConfigureTrigger(ViSession session, ViInt32 triggerSource, ViReal64 triggerDelay) {
    constexpr const char* kOperation = "QV5318_ConfigureTrigger";
    static constexpr std::array kSources{Word{QV5318_VAL_IMMEDIATE, "IMM"},
                                         Word{QV5318_VAL_EXTERNAL, "EXT"},
                                         Word{QV5318_VAL_SOFTWARE_TRIG, "BUS"}};
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet&) {
        const auto source = WordFor(kSources, triggerSource);
        if (!source) {
            return InvalidValue(kOperation, "trigger source " + FormatInt(triggerSource) +
                                                " is not 1 (immediate), 2 (external) or 3 "
                                                "(software)");
        }
        Command delay;
        if (triggerDelay == -1.0) {
            // The instrument picks the delay: the cached number no longer holds.
            delay = Command{"TRIG:DEL:AUTO", "ON", false, true, "TRIG:DEL", {}};
        } else if (triggerDelay == -2.0) {
            delay = Command{"TRIG:DEL:AUTO", "OFF"};
        } else if (IsFinite(triggerDelay) && Within(s, triggerDelay, 0.0, 3600.0)) {
            delay =
                Command{"TRIG:DEL", FormatReal(triggerDelay), false, true, "TRIG:DEL:AUTO", "OFF"};
        } else {
            return InvalidValue(kOperation, "trigger delay " + ArgumentText(triggerDelay) +
                                                " s is not -1 (auto), -2 (auto off) or 0 to 3600");
        }
        const std::array commands{Command{"TRIG:SOUR", std::string(*source)}, std::move(delay)};
        return s.Apply(commands, AllChannels());
    });
}

ViStatus QV5318_ConfigureMultiPoint(ViSession session, ViInt32 triggerCount, ViInt32 sampleCount,
                                    ViInt32 sampleTrigger, ViReal64 sampleInterval) {
    constexpr const char* kOperation = "QV5318_ConfigureMultiPoint";
    static constexpr std::array kSampleSources{Word{QV5318_VAL_IMMEDIATE, "IMM"},
                                               Word{QV5318_VAL_INTERVAL, "TIM"}};
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet& channels) {
        if (!Within(s, triggerCount, 1, 50000)) {
            return InvalidValue(kOperation, "trigger count " + FormatInt(triggerCount) +
                                                " is outside 1 to 50000");
        }
        if (!Within(s, sampleCount, 1, 50000)) {
            return InvalidValue(kOperation, "sample count " + FormatInt(sampleCount) +
                                                " is outside 1 to 50000");
        }
        const auto source = WordFor(kSampleSources, sampleTrigger);
        if (!source) {
            return InvalidValue(kOperation, "sample trigger " + FormatInt(sampleTrigger) +
                                                " is not 1 (immediate) or 10 (interval)");
        }
        const bool timed = sampleTrigger == QV5318_VAL_INTERVAL;
        // The interval only matters to the interval trigger, as in the class definition.
        if (timed && (!IsFinite(sampleInterval) || !Within(s, sampleInterval, 0.0, 3600.0))) {
            return InvalidValue(kOperation, "sample interval " + ArgumentText(sampleInterval) +
                                                " s is outside 0 to 3600");
        }
        std::vector<Command> commands{
            Command{"ROUT:SCAN", "(@" + channels.text + ")"},
            Command{"TRIG:COUN", FormatInt(triggerCount)},
            Command{"SAMP:COUN", FormatInt(sampleCount)},
            Command{"SAMP:SOUR", std::string(*source)},
        };
        if (timed) {
            commands.push_back(Command{"SAMP:TIM", FormatReal(sampleInterval)});
        }
        return s.Apply(commands, channels);
    });
}
