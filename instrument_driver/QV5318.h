/* The C interface of the QV5318 instrument driver library (libQV5318_32).
 *
 * Every operation except QV5318_ChannelList returns a ViStatus: 0 on success,
 * negative for an error, positive for a warning. No operation throws. */
#ifndef QV5318_H
#define QV5318_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Scalar types of the IVI-C style interface. */
typedef int32_t ViStatus;
typedef uint32_t ViSession;
typedef int32_t ViInt32;
typedef uint32_t ViAttr;
typedef double ViReal64;
typedef uint16_t ViBoolean;
typedef char ViChar;
typedef const char* ViConstString;
typedef const char* ViRsrc;

/* Marks the functions the library exports; empty for its callers. */
#if defined(QV5318_BUILDING_DRIVER) && defined(__GNUC__)
#define QV5318_API __attribute__((visibility("default")))
#else
#define QV5318_API
#endif

#define VI_TRUE ((ViBoolean)1)
#define VI_FALSE ((ViBoolean)0)
#define VI_NULL 0

/* Size of the buffer QV5318_error_message writes, terminator included. */
#define QV5318_ERROR_MESSAGE_SIZE 256

/* Status codes. Errors are negative, warnings positive. The driver's texts
 * for each of them come from QV5318_error_message. */
#define VI_SUCCESS ((ViStatus)0)

#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000E)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015)
#define VI_ERROR_IO ((ViStatus)0xBFFF003E)
#define VI_ERROR_RSRC_BUSY ((ViStatus)0xBFFF0072)
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6)

#define IVI_ERROR_INSTRUMENT_STATUS ((ViStatus)0xBFFA0001)
#define IVI_ERROR_INVALID_ATTRIBUTE ((ViStatus)0xBFFA000C)
#define IVI_ERROR_INVALID_VALUE ((ViStatus)0xBFFA0010)
#define IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED ((ViStatus)0xBFFA0012)
#define IVI_ERROR_NOT_INITIALIZED ((ViStatus)0xBFFA001D)
#define IVI_ERROR_UNKNOWN_CHANNEL_NAME ((ViStatus)0xBFFA0020)
#define IVI_ERROR_MISSING_OPTION_NAME ((ViStatus)0xBFFA0049)
#define IVI_ERROR_MISSING_OPTION_VALUE ((ViStatus)0xBFFA004A)
#define IVI_ERROR_BAD_OPTION_NAME ((ViStatus)0xBFFA004B)
#define IVI_ERROR_BAD_OPTION_VALUE ((ViStatus)0xBFFA004C)
#define IVI_ERROR_NULL_POINTER ((ViStatus)0xBFFA0058)
#define IVI_ERROR_UNEXPECTED_RESPONSE ((ViStatus)0xBFFA0059)
#define IVI_ERROR_ID_QUERY_FAILED ((ViStatus)0xBFFA005E)
#define IVI_ERROR_RESET_FAILED ((ViStatus)0xBFFA005F)
#define IVI_ERROR_RESOURCE_UNKNOWN ((ViStatus)0xBFFA0060)
#define IVIDMM_ERROR_MAX_TIME_EXCEEDED ((ViStatus)0xBFFA2003)

/* The driver's own errors (instrument-specific base 0xBFFA4000). */
#define QV5318_ERROR_ATTRIBUTE_TYPE_MISMATCH ((ViStatus)0xBFFA4001)
#define QV5318_ERROR_INTERNAL ((ViStatus)0xBFFA4002)

#define IVI_WARN_NSUP_ID_QUERY ((ViStatus)0x3FFA0065)
#define IVI_WARN_NSUP_RESET ((ViStatus)0x3FFA0066)
#define IVIDMM_WARN_OVER_RANGE ((ViStatus)0x3FFA2001)

/* Measurement function (QV5318_ConfigureMeasurement). */
#define QV5318_VAL_DC_VOLTS 1
#define QV5318_VAL_TEMPERATURE 108

/* Range: a positive value is the largest expected reading. */
#define QV5318_VAL_AUTO_RANGE_ON (-1.0)
#define QV5318_VAL_AUTO_RANGE_OFF (-2.0)
#define QV5318_VAL_AUTO_RANGE_ONCE (-3.0)

/* Transducer type (QV5318_ConfigureTransducerType). */
#define QV5318_VAL_THERMOCOUPLE 1

/* Thermocouple type and reference junction (QV5318_ConfigureThermocouple). */
#define QV5318_VAL_TEMP_TC_B 1
#define QV5318_VAL_TEMP_TC_E 4
#define QV5318_VAL_TEMP_TC_J 6
#define QV5318_VAL_TEMP_TC_K 7
#define QV5318_VAL_TEMP_TC_N 8
#define QV5318_VAL_TEMP_TC_R 9
#define QV5318_VAL_TEMP_TC_S 10
#define QV5318_VAL_TEMP_TC_T 11
#define QV5318_VAL_TEMP_REF_JUNC_INTERNAL 1
#define QV5318_VAL_TEMP_REF_JUNC_FIXED 2

/* Aperture (QV5318_ConfigureApertureTimeInfo). A negative aperture time
 * selects one of the instrument's own settings instead of a number. */
#define QV5318_VAL_APERTURE_SECONDS 0
#define QV5318_VAL_APERTURE_POWER_CYCLES 1
#define QV5318_VAL_APERTURE_MIN (-1.0)
#define QV5318_VAL_APERTURE_DEFAULT (-2.0)
#define QV5318_VAL_APERTURE_MAX (-3.0)

/* Filter type (first argument of QV5318_ConfigureFilter). */
#define QV5318_VAL_FILTER_MOVING 1
#define QV5318_VAL_FILTER_REPEATING 2

/* Trigger source and sample trigger. */
#define QV5318_VAL_IMMEDIATE 1
#define QV5318_VAL_EXTERNAL 2
#define QV5318_VAL_SOFTWARE_TRIG 3
#define QV5318_VAL_INTERVAL 10

/* Maximum time of QV5318_FetchMultiPoint, in milliseconds. */
#define QV5318_VAL_MAX_TIME_IMMEDIATE 0
#define QV5318_VAL_MAX_TIME_INFINITE (-1)

/* Driver-specific attributes (instrument-specific base 1150000). */
#define QV5318_ATTR_DISPLAY_ENABLED ((ViAttr)1150109)   /* ViBoolean */
#define QV5318_ATTR_CHANNEL_DELAY_MS ((ViAttr)1150110)  /* ViInt32, 0..60000 */
#define QV5318_ATTR_INPUT_TERMINALS ((ViAttr)1150113)   /* ViInt32 */
#define QV5318_ATTR_OPEN_TC_CHECK ((ViAttr)1150115)     /* ViInt32, 0 off, 1 on */
#define QV5318_ATTR_AUTO_ZERO ((ViAttr)1150117)         /* ViInt32 */
#define QV5318_ATTR_TEMPERATURE_UNITS ((ViAttr)1150155) /* ViInt32 */

#define QV5318_VAL_TERMINALS_FRONT 0
#define QV5318_VAL_TERMINALS_CARD 1
#define QV5318_VAL_AUTO_ZERO_OFF 0
#define QV5318_VAL_AUTO_ZERO_ONCE 1
#define QV5318_VAL_AUTO_ZERO_ON 2
#define QV5318_VAL_UNITS_CELSIUS 1
#define QV5318_VAL_UNITS_FAHRENHEIT 2
#define QV5318_VAL_UNITS_KELVIN 3

QV5318_API ViStatus QV5318_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery,
                                           ViBoolean resetDevice, ViConstString optionString,
                                           ViSession* newSession);

QV5318_API ViStatus QV5318_error_message(ViSession session, ViStatus status,
                                         ViChar message[QV5318_ERROR_MESSAGE_SIZE]);

/* channelName: VI_NULL or "" for a session-level attribute. */
QV5318_API ViStatus QV5318_SetAttributeViInt32(ViSession session, ViConstString channelName,
                                               ViAttr attributeId, ViInt32 value);
QV5318_API ViStatus QV5318_SetAttributeViBoolean(ViSession session, ViConstString channelName,
                                                 ViAttr attributeId, ViBoolean value);

/* Returns a channel session that acts on the listed channels ("101:110",
 * "101,103,105:108"), or 0 when the session or the list is invalid. */
QV5318_API ViSession QV5318_ChannelList(ViSession session, ViConstString channelList);

QV5318_API ViStatus QV5318_ConfigureMeasurement(ViSession session, ViInt32 function, ViReal64 range,
                                                ViReal64 resolution);
QV5318_API ViStatus QV5318_ConfigureTransducerType(ViSession session, ViInt32 transducerType);
QV5318_API ViStatus QV5318_ConfigureThermocouple(ViSession session, ViInt32 thermocoupleType,
                                                 ViInt32 referenceJunctionType);
QV5318_API ViStatus QV5318_ConfigureApertureTimeInfo(ViSession session, ViReal64 apertureTime,
                                                     ViInt32 apertureTimeUnits);
QV5318_API ViStatus QV5318_ConfigureFilter(ViSession session, ViInt32 filterType,
                                           ViInt32 filterCount, ViReal64 filterWindow,
                                           ViBoolean filterEnabled);
QV5318_API ViStatus QV5318_ConfigureTrigger(ViSession session, ViInt32 triggerSource,
                                            ViReal64 triggerDelay);
QV5318_API ViStatus QV5318_ConfigureMultiPoint(ViSession session, ViInt32 triggerCount,
                                               ViInt32 sampleCount, ViInt32 sampleTrigger,
                                               ViReal64 sampleInterval);

QV5318_API ViStatus QV5318_Initiate(ViSession session);

/* Stores at most arraySize readings; *actualPoints is how many it stored. */
QV5318_API ViStatus QV5318_FetchMultiPoint(ViSession session, ViInt32 maximumTimeMs,
                                           ViInt32 arraySize, ViReal64 readingArray[],
                                           ViInt32* actualPoints);

QV5318_API ViStatus QV5318_close(ViSession session);

#ifdef __cplusplus
}
#endif

#endif /* QV5318_H */
