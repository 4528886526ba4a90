// The exported C functions of libQV5318_32: each hands over to its C++ operation.
#pragma GCC visibility push(default)
#include <QV5318.h>
#pragma GCC visibility pop

#include "Operations.h"

extern "C" {

ViStatus QV5318_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                                ViConstString optionString, ViSession* newSession) {
    return qv5318::InitWithOptions(resourceName, idQuery, resetDevice, optionString, newSession);
}

ViStatus QV5318_error_message(ViSession session, ViStatus status,
                              ViChar message[QV5318_ERROR_MESSAGE_SIZE]) {
    return qv5318::ErrorMessage(session, status, message);
}

ViStatus QV5318_SetAttributeViInt32(ViSession session, ViConstString channelName,
                                    ViAttr attributeId, ViInt32 value) {
    return qv5318::SetAttributeViInt32(session, channelName, attributeId, value);
}

ViStatus QV5318_SetAttributeViBoolean(ViSession session, ViConstString channelName,
                                      ViAttr attributeId, ViBoolean value) {
    return qv5318::SetAttributeViBoolean(session, channelName, attributeId, value);
}

ViSession QV5318_ChannelList(ViSession session, ViConstString channelList) {
    return qv5318::ChannelList(session, channelList);
}

ViStatus QV5318_ConfigureMeasurement(ViSession session, ViInt32 function, ViReal64 range,
                                     ViReal64 resolution) {
    return qv5318::ConfigureMeasurement(session, function, range, resolution);
}

ViStatus QV5318_ConfigureTransducerType(ViSession session, ViInt32 transducerType) {
    return qv5318::ConfigureTransducerType(session, transducerType);
}

ViStatus QV5318_ConfigureThermocouple(ViSession session, ViInt32 thermocoupleType,
                                      ViInt32 referenceJunctionType) {
    return qv5318::ConfigureThermocouple(session, thermocoupleType, referenceJunctionType);
}

ViStatus QV5318_ConfigureApertureTimeInfo(ViSession session, ViReal64 apertureTime,
                                          ViInt32 apertureTimeUnits) {
    return qv5318::ConfigureApertureTimeInfo(session, apertureTime, apertureTimeUnits);
}

ViStatus QV5318_ConfigureFilter(ViSession session, ViInt32 filterType, ViInt32 filterCount,
                                ViReal64 filterWindow, ViBoolean filterEnabled) {
    return qv5318::ConfigureFilter(session, filterType, filterCount, filterWindow, filterEnabled);
}

ViStatus QV5318_ConfigureTrigger(ViSession session, ViInt32 triggerSource, ViReal64 triggerDelay) {
    return qv5318::ConfigureTrigger(session, triggerSource, triggerDelay);
}

ViStatus QV5318_ConfigureMultiPoint(ViSession session, ViInt32 triggerCount, ViInt32 sampleCount,
                                    ViInt32 sampleTrigger, ViReal64 sampleInterval) {
    return qv5318::ConfigureMultiPoint(session, triggerCount, sampleCount, sampleTrigger,
                                       sampleInterval);
}

ViStatus QV5318_Initiate(ViSession session) {
    return qv5318::Initiate(session);
}

ViStatus QV5318_FetchMultiPoint(ViSession session, ViInt32 maximumTimeMs, ViInt32 arraySize,
                                ViReal64 readingArray[], ViInt32* actualPoints) {
    return qv5318::FetchMultiPoint(session, maximumTimeMs, arraySize, readingArray, actualPoints);
}

ViStatus QV5318_close(ViSession session) {
    return qv5318::Close(session);
}

} // extern "C"
