#include "ScanSequence.h"

#include "ScanSettings.h"

#include <cstring>

namespace scan_sequence {

ViStatus OpenSession(ViSession* cell) {
    std::array<char, scan_settings::kOptionBufferSize> options{};
    std::strncpy(options.data(), scan_settings::kOptionString, options.size() - 1);
    return QV5318_InitWithOptions(scan_settings::kResourceName, scan_settings::kIdQuery,
                                  scan_settings::kReset, options.data(), cell);
}

namespace {

using Step = ViStatus (*)(ViSession session);

// The channel session of the scan's channels, asked for anew before each per-channel step.
ViSession Channels(ViSession session) {
    return QV5318_ChannelList(session, scan_settings::kChannelList);
}

constexpr std::array<Step, kSetupSteps> kSteps{
    [](ViSession s) {
        return QV5318_SetAttributeViInt32(s, nullptr, QV5318_ATTR_TEMPERATURE_UNITS,
                                          QV5318_VAL_UNITS_CELSIUS);
    },
    [](ViSession s) {
        return QV5318_ConfigureMeasurement(Channels(s), QV5318_VAL_TEMPERATURE,
                                           QV5318_VAL_AUTO_RANGE_ON, 0.0001);
    },
    [](ViSession s) {
        return QV5318_ConfigureTransducerType(Channels(s), QV5318_VAL_THERMOCOUPLE);
    },
    [](ViSession s) {
        return QV5318_ConfigureThermocouple(Channels(s), QV5318_VAL_TEMP_TC_K,
                                            QV5318_VAL_TEMP_REF_JUNC_INTERNAL);
    },
    [](ViSession s) {
        return QV5318_ConfigureApertureTimeInfo(Channels(s), QV5318_VAL_APERTURE_DEFAULT,
                                                QV5318_VAL_APERTURE_POWER_CYCLES);
    },
    [](ViSession s) {
        return QV5318_ConfigureFilter(Channels(s), QV5318_VAL_FILTER_REPEATING, 10, 0.1, VI_TRUE);
    },
    [](ViSession s) {
        return QV5318_SetAttributeViInt32(s, nullptr, QV5318_ATTR_INPUT_TERMINALS,
                                          QV5318_VAL_TERMINALS_CARD);
    },
    [](ViSession s) {
        return QV5318_SetAttributeViInt32(s, nullptr, QV5318_ATTR_OPEN_TC_CHECK, 1);
    },
    // Steps 9 to 12 set the trigger and the multi-point configuration twice, first with a trigger
    // delay of 0.1 s, then with none. The second pair is what the scan runs with: no INIT comes
    // between them, so the 0.1 s delay never applies to a scan. The first pair stays on purpose.
    // Setup Scan is Pyrova's fixed sequence, and what it sends is held call for call by the
    // scan-control tests and line for line by "What the driver sends" in docs/protocol.md, which
    // the driver, the simulated instrument and the line-fault peers are all checked against:
    // dropping it would change what goes on the line. It costs one line: with the driver's cache,
    // the second ConfigureTrigger sends only TRIG:DEL 0 and the second ConfigureMultiPoint
    // nothing, since the instrument already holds all it sets.
    [](ViSession s) { return QV5318_ConfigureTrigger(s, QV5318_VAL_IMMEDIATE, 0.1); },
    [](ViSession s) {
        return QV5318_ConfigureMultiPoint(Channels(s), 1, 10, QV5318_VAL_IMMEDIATE, 0.0);
    },
    [](ViSession s) { return QV5318_ConfigureTrigger(s, QV5318_VAL_IMMEDIATE, 0.0); },
    [](ViSession s) {
        return QV5318_ConfigureMultiPoint(Channels(s), 1, 10, QV5318_VAL_IMMEDIATE, 0.0);
    },
    [](ViSession s) {
        return QV5318_SetAttributeViBoolean(s, "", QV5318_ATTR_DISPLAY_ENABLED, VI_TRUE);
    },
    [](ViSession s) { return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_CHANNEL_DELAY_MS, 10); },
    [](ViSession s) {
        return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_AUTO_ZERO, QV5318_VAL_AUTO_ZERO_ON);
    },
};

} // namespace

SetupStatuses ConfigureScan(ViSession session, const StepObserver& afterStep) {
    SetupStatuses statuses{};
    for (int i = 0; i < kSetupSteps; ++i) {
        const auto index = static_cast<std::size_t>(i);
        statuses[index] = kSteps[index](session);
        if (afterStep) {
            afterStep(i + 1, statuses[index]);
        }
    }
    return statuses;
}

} // namespace scan_sequence
