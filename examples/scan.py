#!/usr/bin/env python3
"""One thermocouple scan through the QV5318 driver library from Python, with ctypes only:
channels 101 to 110, type K thermocouples against the card's internal reference, ten readings
in degrees Celsius.

    python3 scan.py [RESOURCE]      RESOURCE defaults to ASRL1::INSTR

Prints one line per reading ("101 23.456"); on a failure prints the driver's message and exits 1.
The library is loaded by its SONAME, libQV5318_32.so.1, from the dynamic linker's usual places
(or LD_LIBRARY_PATH)."""
import ctypes
import sys

READINGS = 10
# Values from QV5318.h.
VAL_TEMPERATURE = 108
VAL_AUTO_RANGE_ON = -1.0
VAL_THERMOCOUPLE = 1
VAL_TEMP_TC_K = 7
VAL_TEMP_REF_JUNC_INTERNAL = 1
VAL_IMMEDIATE = 1
ATTR_INPUT_TERMINALS = 1150113
VAL_TERMINALS_CARD = 1
ATTR_TEMPERATURE_UNITS = 1150155
VAL_UNITS_CELSIUS = 1
ERROR_MESSAGE_SIZE = 256

ViStatus = ctypes.c_int32
ViSession = ctypes.c_uint32
ViInt32 = ctypes.c_int32
ViReal64 = ctypes.c_double
ViBoolean = ctypes.c_uint16


class DriverError(Exception):
    pass


def load_driver():
    driver = ctypes.CDLL("libQV5318_32.so.1")
    signatures = {
        "QV5318_InitWithOptions": [ctypes.c_char_p, ViBoolean, ViBoolean, ctypes.c_char_p,
                                   ctypes.POINTER(ViSession)],
        "QV5318_error_message": [ViSession, ViStatus, ctypes.c_char_p],
        "QV5318_SetAttributeViInt32": [ViSession, ctypes.c_char_p, ctypes.c_uint32, ViInt32],
        "QV5318_ConfigureMeasurement": [ViSession, ViInt32, ViReal64, ViReal64],
        "QV5318_ConfigureTransducerType": [ViSession, ViInt32],
        "QV5318_ConfigureThermocouple": [ViSession, ViInt32, ViInt32],
        "QV5318_ConfigureTrigger": [ViSession, ViInt32, ViReal64],
        "QV5318_ConfigureMultiPoint": [ViSession, ViInt32, ViInt32, ViInt32, ViReal64],
        "QV5318_Initiate": [ViSession],
        "QV5318_FetchMultiPoint": [ViSession, ViInt32, ViInt32, ctypes.POINTER(ViReal64),
                                   ctypes.POINTER(ViInt32)],
        "QV5318_close": [ViSession],
    }
    for name, arguments in signatures.items():
        function = getattr(driver, name)
        function.argtypes = arguments
        function.restype = ViStatus
    driver.QV5318_ChannelList.argtypes = [ViSession, ctypes.c_char_p]
    driver.QV5318_ChannelList.restype = ViSession
    return driver


def check(driver, session, status, call):
    """Raises DriverError with the driver's text when status is an error."""
    if status < 0:
        message = ctypes.create_string_buffer(ERROR_MESSAGE_SIZE)
        driver.QV5318_error_message(session, status, message)
        raise DriverError(f"{call} failed (status 0x{status & 0xFFFFFFFF:08X}): "
                          f"{message.value.decode(errors='replace')}")


def scan(driver, resource):
    session = ViSession(0)
    check(driver, 0, driver.QV5318_InitWithOptions(
        resource.encode(), 1, 1, b"Simulate=0,RangeCheck=1,QueryInstrStatus=1,Cache=1",
        ctypes.byref(session)), "opening the session")
    session = session.value
    try:
        channels = driver.QV5318_ChannelList(session, b"101:110")
        if channels == 0:
            raise DriverError("the channel list 101:110 was refused")
        steps = [
            ("setting the units", driver.QV5318_SetAttributeViInt32,
             (session, None, ATTR_TEMPERATURE_UNITS, VAL_UNITS_CELSIUS)),
            ("QV5318_ConfigureMeasurement", driver.QV5318_ConfigureMeasurement,
             (channels, VAL_TEMPERATURE, VAL_AUTO_RANGE_ON, 0.0001)),
            ("QV5318_ConfigureTransducerType", driver.QV5318_ConfigureTransducerType,
             (channels, VAL_THERMOCOUPLE)),
            ("QV5318_ConfigureThermocouple", driver.QV5318_ConfigureThermocouple,
             (channels, VAL_TEMP_TC_K, VAL_TEMP_REF_JUNC_INTERNAL)),
            ("selecting the card's terminals", driver.QV5318_SetAttributeViInt32,
             (session, None, ATTR_INPUT_TERMINALS, VAL_TERMINALS_CARD)),
            ("QV5318_ConfigureTrigger", driver.QV5318_ConfigureTrigger,
             (session, VAL_IMMEDIATE, 0.0)),
            ("QV5318_ConfigureMultiPoint", driver.QV5318_ConfigureMultiPoint,
             (channels, 1, READINGS, VAL_IMMEDIATE, 0.0)),
            ("QV5318_Initiate", driver.QV5318_Initiate, (session,)),
        ]
        for call, function, arguments in steps:
            check(driver, session, function(*arguments), call)
        readings = (ViReal64 * READINGS)()
        count = ViInt32(0)
        check(driver, session, driver.QV5318_FetchMultiPoint(
            session, 60000, READINGS, readings, ctypes.byref(count)), "QV5318_FetchMultiPoint")
        values = list(readings[:count.value])
        if len(values) != READINGS:
            raise DriverError(f"{len(values)} readings arrived instead of {READINGS}")
        return values
    finally:
        driver.QV5318_close(session)


def main():
    if len(sys.argv) > 2:
        print("usage: scan.py [RESOURCE]", file=sys.stderr)
        return 2
    resource = sys.argv[1] if len(sys.argv) > 1 else "ASRL1::INSTR"
    try:
        driver = load_driver()
        readings = scan(driver, resource)
    except (OSError, DriverError) as error:
        print(f"scan.py: {error}", file=sys.stderr)
        return 1
    for index, reading in enumerate(readings):
        print(f"{101 + index} {reading:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
