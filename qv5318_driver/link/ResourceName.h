// Resource names ("ASRLn::INSTR") and the serial device each one stands for.
#pragma once

#include "Outcome.h"

#include <QV5318.h>
#include <optional>
#include <string>
#include <string_view>

namespace qv5318 {

inline constexpr int kDefaultBaud = 9600;

// The port number n of "ASRLn::INSTR" (case-insensitive, n from 1 to 9999 without leading
// zeros), or nothing for any other form.
std::optional<int> ParsePortNumber(std::string_view resourceName);

struct PortConfig {
    int number = 0;     // 0: a device opened by its name alone, not as ASRLn
    std::string device; // "/dev/ttyS0"
    int baud = kDefaultBaud;
    std::string variable; // "QV5318_ASRL1"
    bool fromVariable = false;
    // Where the device came from, for messages ("QV5318_ASRL1", "ASRL1 in ~/.config/...,
    // line 2"); empty: the variable or the default as fromVariable says.
    std::string origin;
    std::optional<int> replyTimeoutMs; // as PortValue's
};

// "DEVICE[,BAUD]", the value of QV5318_ASRLn and of an ASRLn line in a ports.conf.
struct PortValue {
    std::string device;
    int baud = kDefaultBaud;
    // The base time allowed for a reply on this port, in place of the driver's 2000 ms; an
    // explicit DriverSetup Timeout still wins (docs/driver.md, "Timeouts").
    std::optional<int> replyTimeoutMs;
};

struct PortValueParse {
    std::optional<PortValue> value;
    bool noDevice = false; // set when the device is missing
    std::string badBaud;   // the rate's text when it is not a standard rate
};

PortValueParse ParsePortValue(std::string_view text);

// The environment variable that names the device of port n.
std::string PortVariable(int number);

struct PortResolution : Outcome {
    PortConfig port;
};

// Port n's device from the variable's value "DEVICE[,BAUD]" (variableValue may be null: then
// /dev/ttyS<n-1> at 9600 baud).
PortResolution ResolvePort(int number, const char* variableValue);

} // namespace qv5318
