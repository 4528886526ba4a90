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

SetupStatuses ConfigureScan(ViSession session) {
    const auto channels = [session] {
        return QV5318_ChannelList(session, scan_settings::kChannelList);
    };
    // A braced list is evaluated left to right, so the calls keep this order.
    return SetupStatuses{
        QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_TEMPERATURE_UNITS,
                                   QV5318_VAL_UNITS_CELSIUS),
        QV5318_ConfigureMeasurement(channels(), QV5318_VAL_TEMPERATURE, QV5318_VAL_AUTO_RANGE_ON,
                                    0.0001),
        QV5318_ConfigureTransducerType(channels(), QV5318_VAL_THERMOCOUPLE),
        QV5318_ConfigureThermocouple(channels(), QV5318_VAL_TEMP_TC_K,
                                     QV5318_VAL_TEMP_REF_JUNC_INTERNAL),
        QV5318_ConfigureApertureTimeInfo(channels(), QV5318_VAL_APERTURE_DEFAULT,
                                         QV5318_VAL_APERTURE_POWER_CYCLES),
        QV5318_ConfigureFilter(channels(), QV5318_VAL_FILTER_REPEATING, 10, 0.1, VI_TRUE),
        QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_INPUT_TERMINALS,
                                   QV5318_VAL_TERMINALS_CARD),
        QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_OPEN_TC_CHECK, 1),
        QV5318_ConfigureTrigger(session, QV5318_VAL_IMMEDIATE, 0.1),
        QV5318_ConfigureMultiPoint(channels(), 1, 10, QV5318_VAL_IMMEDIATE, 0.0),
        QV5318_ConfigureTrigger(session, QV5318_VAL_IMMEDIATE, 0.0),
        QV5318_ConfigureMultiPoint(channels(), 1, 10, QV5318_VAL_IMMEDIATE, 0.0),
        QV5318_SetAttributeViBoolean(session, "", QV5318_ATTR_DISPLAY_ENABLED, VI_TRUE),
        QV5318_SetAttributeViInt32(session, "", QV5318_ATTR_CHANNEL_DELAY_MS, 10),
        QV5318_SetAttributeViInt32(session, "", QV5318_ATTR_AUTO_ZERO, QV5318_VAL_AUTO_ZERO_ON),
    };
}

} // namespace scan_sequence
