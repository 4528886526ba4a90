// The driver's operations in C++, one for each QV5318_* entry point and with its signature. They
// never throw: every failure becomes a status, and its detail is kept for QV5318_error_message.
#pragma once

#include "Options.h"
#include "Transport.h"

#include <QV5318.h>
#include <memory>

namespace qv5318 {

ViStatus InitWithOptions(ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                         ViConstString optionString, ViSession* newSession);
// InitWithOptions after the port is open: identify, reset, create the session. Unit tests call
// it with a scripted transport; `transport` is ignored when simulating.
ViStatus OpenSession(std::unique_ptr<Transport> transport, const Options& options, bool idQuery,
                     bool reset, ViSession* newSession);

ViStatus ErrorMessage(ViSession session, ViStatus status, ViChar message[]);
ViStatus SetAttributeViInt32(ViSession session, ViConstString channelName, ViAttr attributeId,
                             ViInt32 value);
ViStatus SetAttributeViBoolean(ViSession session, ViConstString channelName, ViAttr attributeId,
                               ViBoolean value);
ViSession ChannelList(ViSession session, ViConstString channelList);
ViStatus ConfigureMeasurement(ViSession session, ViInt32 function, ViReal64 range,
                              ViReal64 resolution);
ViStatus ConfigureTransducerType(ViSession session, ViInt32 transducerType);
ViStatus ConfigureThermocouple(ViSession session, ViInt32 thermocoupleType,
                               ViInt32 referenceJunctionType);
ViStatus ConfigureApertureTimeInfo(ViSession session, ViReal64 apertureTime,
                                   ViInt32 apertureTimeUnits);
ViStatus ConfigureFilter(ViSession session, ViInt32 filterType, ViInt32 filterCount,
                         ViReal64 filterWindow, ViBoolean filterEnabled);
ViStatus ConfigureTrigger(ViSession session, ViInt32 triggerSource, ViReal64 triggerDelay);
ViStatus ConfigureMultiPoint(ViSession session, ViInt32 triggerCount, ViInt32 sampleCount,
                             ViInt32 sampleTrigger, ViReal64 sampleInterval);
ViStatus Initiate(ViSession session);
ViStatus FetchMultiPoint(ViSession session, ViInt32 maximumTimeMs, ViInt32 arraySize,
                         ViReal64 readingArray[], ViInt32* actualPoints);
ViStatus Close(ViSession session);

} // namespace qv5318
