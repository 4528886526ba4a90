/* One thermocouple scan through the QV5318 driver library: channels 101 to 110, type K
 * thermocouples against the card's internal reference, ten readings in degrees Celsius.
 *
 *   cc scan.c $(pkg-config --cflags --libs qv5318) -o scan
 *   ./scan [RESOURCE]        RESOURCE defaults to ASRL1::INSTR
 *
 * Prints one line per reading ("101 23.456"); on a failure prints the driver's message and
 * exits 1. */
#include <QV5318.h>
#include <stdio.h>

#define READINGS 10

/* Prints the driver's text for a failed call and says whether the call failed. */
static int Failed(ViSession session, ViStatus status, const char* call) {
    ViChar message[QV5318_ERROR_MESSAGE_SIZE];
    if (status >= VI_SUCCESS) {
        return 0;
    }
    if (QV5318_error_message(session, status, message) < VI_SUCCESS) {
        message[0] = '\0';
    }
    fprintf(stderr, "scan: %s failed (status 0x%08lX): %s\n", call, (unsigned long)(uint32_t)status,
            message);
    return 1;
}

/* Configures the channels for the scan; the first failure ends it. */
static int Configure(ViSession session) {
    const ViSession channels = QV5318_ChannelList(session, "101:110");
    if (channels == 0) {
        fprintf(stderr, "scan: the channel list 101:110 was refused\n");
        return 1;
    }
    return Failed(session,
                  QV5318_SetAttributeViInt32(session, VI_NULL, QV5318_ATTR_TEMPERATURE_UNITS,
                                             QV5318_VAL_UNITS_CELSIUS),
                  "setting the units") ||
           Failed(session,
                  QV5318_ConfigureMeasurement(channels, QV5318_VAL_TEMPERATURE,
                                              QV5318_VAL_AUTO_RANGE_ON, 0.0001),
                  "QV5318_ConfigureMeasurement") ||
           Failed(session, QV5318_ConfigureTransducerType(channels, QV5318_VAL_THERMOCOUPLE),
                  "QV5318_ConfigureTransducerType") ||
           Failed(session,
                  QV5318_ConfigureThermocouple(channels, QV5318_VAL_TEMP_TC_K,
                                               QV5318_VAL_TEMP_REF_JUNC_INTERNAL),
                  "QV5318_ConfigureThermocouple") ||
           Failed(session,
                  QV5318_SetAttributeViInt32(session, VI_NULL, QV5318_ATTR_INPUT_TERMINALS,
                                             QV5318_VAL_TERMINALS_CARD),
                  "selecting the card's terminals") ||
           Failed(session, QV5318_ConfigureTrigger(session, QV5318_VAL_IMMEDIATE, 0.0),
                  "QV5318_ConfigureTrigger") ||
           Failed(session,
                  QV5318_ConfigureMultiPoint(channels, 1, READINGS, QV5318_VAL_IMMEDIATE, 0.0),
                  "QV5318_ConfigureMultiPoint");
}

int main(int argc, char** argv) {
    const char* resource = argc > 1 ? argv[1] : "ASRL1::INSTR";
    ViSession session = 0;
    ViReal64 readings[READINGS];
    ViInt32 count = 0;
    int failed = 0;

    if (argc > 2) {
        fprintf(stderr, "usage: scan [RESOURCE]\n");
        return 2;
    }
    /* Ask for the identity, reset the instrument; real I/O, range checks, cached settings. */
    if (Failed(VI_NULL,
               QV5318_InitWithOptions(resource, VI_TRUE, VI_TRUE,
                                      "Simulate=0,RangeCheck=1,QueryInstrStatus=1,Cache=1",
                                      &session),
               "opening the session")) {
        return 1;
    }
    failed = Configure(session) || Failed(session, QV5318_Initiate(session), "QV5318_Initiate") ||
             Failed(session, QV5318_FetchMultiPoint(session, 60000, READINGS, readings, &count),
                    "QV5318_FetchMultiPoint");
    if (!failed) {
        for (ViInt32 i = 0; i < count; ++i) {
            printf("%d %.3f\n", 101 + (int)i, readings[i]);
        }
        if (count != READINGS) {
            fprintf(stderr, "scan: %d readings arrived instead of %d\n", (int)count, READINGS);
            failed = 1;
        }
    }
    failed = Failed(session, QV5318_close(session), "QV5318_close") || failed;
    return failed ? 1 : 0;
}
