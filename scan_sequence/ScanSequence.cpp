#include "ScanSequence.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace scan_sequence {

ViStatus OpenSession(ViSession* cell) {
    std::array<char, scan_settings::kOptionBufferSize> options{};
    std::strncpy(options.data(), scan_settings::kOptionString, options.size() - 1);
    return QV5318_InitWithOptions(scan_settings::kResourceName, scan_settings::kIdQuery,
                                  scan_settings::kReset, options.data(), cell);
}

namespace {

// The channel session of the scan's channels, asked for anew before each per-channel step.
ViSession Channels(ViSession session, const ScanChoice& choice) {
    return QV5318_ChannelList(session, choice.channelList.c_str());
}

struct Step {
    const char* what; // what it sets, for a message
    bool onChannels;  // whether it acts on the scan's channels (the message names them)
    ViStatus (*call)(ViSession session, const ScanChoice& choice);
};

constexpr std::array<Step, kSetupSteps> kSteps{{
    {"temperatures in \u00B0C", false,
     [](ViSession s, const ScanChoice&) {
         return QV5318_SetAttributeViInt32(s, nullptr, QV5318_ATTR_TEMPERATURE_UNITS,
                                           QV5318_VAL_UNITS_CELSIUS);
     }},
    {"temperature measurement", true,
     [](ViSession s, const ScanChoice& c) {
         return QV5318_ConfigureMeasurement(Channels(s, c), QV5318_VAL_TEMPERATURE,
                                            QV5318_VAL_AUTO_RANGE_ON, 0.0001);
     }},
    {"thermocouples", true,
     [](ViSession s, const ScanChoice& c) {
         return QV5318_ConfigureTransducerType(Channels(s, c), QV5318_VAL_THERMOCOUPLE);
     }},
    {"the thermocouple type with the internal reference junction", true,
     [](ViSession s, const ScanChoice& c) {
         return QV5318_ConfigureThermocouple(Channels(s, c), c.thermocouple,
                                             QV5318_VAL_TEMP_REF_JUNC_INTERNAL);
     }},
    {"the default aperture", true,
     [](ViSession s, const ScanChoice& c) {
         return QV5318_ConfigureApertureTimeInfo(Channels(s, c), QV5318_VAL_APERTURE_DEFAULT,
                                                 QV5318_VAL_APERTURE_POWER_CYCLES);
     }},
    {"the repeating filter", true,
     [](ViSession s, const ScanChoice& c) {
         return QV5318_ConfigureFilter(Channels(s, c), QV5318_VAL_FILTER_REPEATING, 10, 0.1,
                                       VI_TRUE);
     }},
    {"the card's terminals", false,
     [](ViSession s, const ScanChoice&) {
         return QV5318_SetAttributeViInt32(s, nullptr, QV5318_ATTR_INPUT_TERMINALS,
                                           QV5318_VAL_TERMINALS_CARD);
     }},
    {"the open thermocouple check", false,
     [](ViSession s, const ScanChoice&) {
         return QV5318_SetAttributeViInt32(s, nullptr, QV5318_ATTR_OPEN_TC_CHECK, 1);
     }},
    // Steps 9 to 12 set the trigger and the multi-point configuration twice, first with a trigger
    // delay of 0.1 s, then with none. The second pair is what the scan runs with: no INIT comes
    // between them, so the 0.1 s delay never applies to a scan. The first pair stays on purpose.
    // Setup Scan is Pyrova's fixed sequence, and what it sends is held call for call by the
    // scan-control tests and line for line by "What the driver sends" in docs/protocol.md, which
    // the driver, the simulated instrument and the line-fault peers are all checked against:
    // dropping it would change what goes on the line. It costs one line: with the driver's cache,
    // the second ConfigureTrigger sends only TRIG:DEL 0 and the second ConfigureMultiPoint
    // nothing, since the instrument already holds all it sets.
    {"the trigger with a delay of 0.1 s", false,
     [](ViSession s, const ScanChoice&) {
         return QV5318_ConfigureTrigger(s, QV5318_VAL_IMMEDIATE, 0.1);
     }},
    {"the scan list", true,
     [](ViSession s, const ScanChoice& c) {
         return QV5318_ConfigureMultiPoint(Channels(s, c), 1, c.sampleCount, QV5318_VAL_IMMEDIATE,
                                           0.0);
     }},
    {"the immediate trigger", false,
     [](ViSession s, const ScanChoice&) {
         return QV5318_ConfigureTrigger(s, QV5318_VAL_IMMEDIATE, 0.0);
     }},
    {"the scan list", true,
     [](ViSession s, const ScanChoice& c) {
         return QV5318_ConfigureMultiPoint(Channels(s, c), 1, c.sampleCount, QV5318_VAL_IMMEDIATE,
                                           0.0);
     }},
    {"the display", false,
     [](ViSession s, const ScanChoice&) {
         return QV5318_SetAttributeViBoolean(s, "", QV5318_ATTR_DISPLAY_ENABLED, VI_TRUE);
     }},
    {"the channel delay", false,
     [](ViSession s, const ScanChoice&) {
         return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_CHANNEL_DELAY_MS, 10);
     }},
    {"auto zero", false,
     [](ViSession s, const ScanChoice&) {
         return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_AUTO_ZERO, QV5318_VAL_AUTO_ZERO_ON);
     }},
}};

} // namespace

std::vector<ViStatus> ConfigureScan(ViSession session, const ScanChoice& choice,
                                    const StepCheck& goOn) {
    std::vector<ViStatus> statuses;
    statuses.reserve(kSteps.size());
    for (const Step& step : kSteps) {
        statuses.push_back(step.call(session, choice));
        if (goOn && !goOn(static_cast<int>(statuses.size()), statuses.back())) {
            break;
        }
    }
    return statuses;
}

SetupStatuses ConfigureScan(ViSession session, const StepObserver& afterStep) {
    const std::vector<ViStatus> ran =
        ConfigureScan(session, ScanChoice{}, [&afterStep](int step, ViStatus status) {
            if (afterStep) {
                afterStep(step, status);
            }
            return true;
        });
    SetupStatuses statuses{};
    std::copy(ran.begin(), ran.end(), statuses.begin());
    return statuses;
}

std::string StepWhat(int step, const ScanChoice& choice) {
    if (step < 1 || step > kSetupSteps) {
        return "step " + std::to_string(step);
    }
    const Step& row = kSteps[static_cast<std::size_t>(step - 1)];
    return row.onChannels ? std::string(row.what) + " on " + choice.channelList : row.what;
}

} // namespace scan_sequence
