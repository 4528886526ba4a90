// Pyrova's calls, as its scan operations make them, over any set of driver functions.
#pragma once

#include "ProtocolDoc.h"

#include <QV5318.h>
#include <string>
#include <vector>

namespace driver_test {

// The driver functions to call: the core's C++ operations or the library's C entry points.
struct DriverFunctions {
    decltype(&QV5318_SetAttributeViInt32) setInt32;
    decltype(&QV5318_SetAttributeViBoolean) setBoolean;
    decltype(&QV5318_ChannelList) channelList;
    decltype(&QV5318_ConfigureMeasurement) measurement;
    decltype(&QV5318_ConfigureTransducerType) transducer;
    decltype(&QV5318_ConfigureThermocouple) thermocouple;
    decltype(&QV5318_ConfigureApertureTimeInfo) aperture;
    decltype(&QV5318_ConfigureFilter) filter;
    decltype(&QV5318_ConfigureTrigger) trigger;
    decltype(&QV5318_ConfigureMultiPoint) multiPoint;
    decltype(&QV5318_Initiate) initiate;
    decltype(&QV5318_FetchMultiPoint) fetch;
};

// The fifteen configuration calls of Setup Scan; returns each one's status.
inline std::vector<ViStatus> RunSetupScan(const DriverFunctions& f, ViSession s) {
    const auto channels = [&] { return f.channelList(s, "101:110"); };
    return {
        f.setInt32(s, nullptr, QV5318_ATTR_TEMPERATURE_UNITS, 1),
        f.measurement(channels(), 108, -1.0, 0.0001),
        f.transducer(channels(), 1),
        f.thermocouple(channels(), 7, 1),
        f.aperture(channels(), -2.0, 1),
        f.filter(channels(), 2, 10, 0.1, VI_TRUE),
        f.setInt32(s, nullptr, QV5318_ATTR_INPUT_TERMINALS, 1),
        f.setInt32(s, nullptr, QV5318_ATTR_OPEN_TC_CHECK, 1),
        f.trigger(s, 1, 0.1),
        f.multiPoint(channels(), 1, 10, 1, 0.0),
        f.trigger(s, 1, 0.0),
        f.multiPoint(channels(), 1, 10, 1, 0.0),
        f.setBoolean(s, "", QV5318_ATTR_DISPLAY_ENABLED, VI_TRUE),
        f.setInt32(s, "", QV5318_ATTR_CHANNEL_DELAY_MS, 10),
        f.setInt32(s, "", QV5318_ATTR_AUTO_ZERO, 2),
    };
}

// What goes on the line for InitWithOptions (id query and reset), Setup Scan and Start Scan
// with QueryInstrStatus and Cache on, as docs/protocol.md documents it.
inline const std::vector<std::string>& PyrovaGoldenLines() {
    static const std::vector<std::string> lines = protocol_doc::PyrovaScanLines();
    return lines;
}

// Ten NR3 readings, as the instrument writes them.
inline std::string TenReadings() {
    std::string text;
    for (int i = 0; i < 10; ++i) {
        text += (i ? "," : "") + std::string("+2.34") + std::to_string(i) + "0000E+01";
    }
    return text;
}

} // namespace driver_test
