// The driver calls Pyrova makes, with its fixed values, for tests that run them against the
// simulated instrument.
#pragma once

#include "QV5318.h"

#include <array>
#include <string>
#include <vector>

namespace pyrova_calls {

inline constexpr const char* kResource = "ASRL1::INSTR";
inline constexpr const char* kOptions = "Simulate=0,RangeCheck=1,QueryInstrStatus=1,Cache=1";
inline constexpr const char* kChannels = "101:110";
inline constexpr ViInt32 kFetchMs = 60000;
inline constexpr ViInt32 kCapacity = 800;

// Opens as Initialize Device does: the option string in a zero-filled 256-character buffer.
inline ViStatus Initialize(ViSession* session) {
    std::array<char, 256> options{};
    std::string(kOptions).copy(options.data(), options.size() - 1);
    return QV5318_InitWithOptions(kResource, VI_TRUE, VI_TRUE, options.data(), session);
}

struct StepStatus {
    std::string step;
    ViStatus status;
};

// Setup Scan's fifteen operations in order, each channel operation on a fresh channel session.
inline std::vector<StepStatus> SetupScan(ViSession s) {
    std::vector<StepStatus> statuses;
    auto channels = [s] { return QV5318_ChannelList(s, kChannels); };
    auto record = [&statuses](const char* step, ViStatus status) {
        statuses.push_back({step, status});
    };
    record("1 units", QV5318_SetAttributeViInt32(s, VI_NULL, QV5318_ATTR_TEMPERATURE_UNITS, 1));
    record("2 measurement", QV5318_ConfigureMeasurement(channels(), 108, -1.0, 0.0001));
    record("3 transducer", QV5318_ConfigureTransducerType(channels(), 1));
    record("4 thermocouple", QV5318_ConfigureThermocouple(channels(), 7, 1));
    record("5 aperture", QV5318_ConfigureApertureTimeInfo(channels(), -2.0, 1));
    record("6 filter", QV5318_ConfigureFilter(channels(), 2, 10, 0.1, VI_TRUE));
    record("7 terminals", QV5318_SetAttributeViInt32(s, VI_NULL, QV5318_ATTR_INPUT_TERMINALS, 1));
    record("8 open check", QV5318_SetAttributeViInt32(s, VI_NULL, QV5318_ATTR_OPEN_TC_CHECK, 1));
    record("9 trigger", QV5318_ConfigureTrigger(s, 1, 0.1));
    record("10 multipoint", QV5318_ConfigureMultiPoint(channels(), 1, 10, 1, 0.0));
    record("11 trigger", QV5318_ConfigureTrigger(s, 1, 0.0));
    record("12 multipoint", QV5318_ConfigureMultiPoint(channels(), 1, 10, 1, 0.0));
    record("13 display", QV5318_SetAttributeViBoolean(s, "", QV5318_ATTR_DISPLAY_ENABLED, VI_TRUE));
    record("14 channel delay", QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_CHANNEL_DELAY_MS, 10));
    record("15 auto zero", QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_AUTO_ZERO, 2));
    return statuses;
}

inline std::string Message(ViSession session, ViStatus status) {
    std::array<ViChar, QV5318_ERROR_MESSAGE_SIZE> text{};
    QV5318_error_message(session, status, text.data());
    return std::string(text.data());
}

} // namespace pyrova_calls
