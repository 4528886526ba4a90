// Resource names ("ASRLn::INSTR") and the serial device each one stands for.
#pragma once

#include "NetworkAddress.h"
#include "Outcome.h"

#include <QV5318.h>
#include <optional>
#include <string>
#include <string_view>

namespace qv5318 {

inline constexpr int kDefaultBaud = 9600;
// The most a port's own reply timeout ("timeout=..." in its value) may be: one hour.
inline constexpr int kMaxPortTimeoutMs = 3600000;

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
    // A network line: `device` is then its URL ("socket://lab-pi:4001") and `address` the
    // server it connects to.
    LineKind kind = LineKind::Serial;
    HostPort address;
    std::optional<int> replyTimeoutMs; // as PortValue's
};

// "TARGET[,BAUD][,timeout=DURATION]", the value of QV5318_ASRLn and of an ASRLn line in a
// ports.conf. TARGET is a device path, socket://HOST:PORT or rfc2217://HOST:PORT; DURATION is
// milliseconds, "Nms" or "Ns". The baud rate and the timeout may come in either order.
struct PortValue {
    std::string device; // the device path, or the network line's URL in its canonical form
    int baud = kDefaultBaud;
    // The base time allowed for a reply on this port, in place of the driver's 2000 ms; an
    // explicit DriverSetup Timeout still wins (docs/driver.md, "Timeouts").
    std::optional<int> replyTimeoutMs;
    LineKind kind = LineKind::Serial;
    HostPort address; // for a network line
};

struct PortValueParse {
    std::optional<PortValue> value;
    bool noDevice = false;  // set when the device is missing
    std::string badBaud;    // the rate's text when it is not a standard rate
    bool baudGiven = false; // the value names a rate (else the default applies)
    // Any other fault: what is wrong with the value ("has no port after the host") and what to
    // write instead ("socket://HOST:PORT[,BAUD]"), for a message that quotes the value before.
    std::string problem;
    std::string hint;
};

PortValueParse ParsePortValue(std::string_view text);

// "10s" or "2500ms" (whole seconds where it can): how ports.conf writes a reply timeout.
std::string FormatPortTimeout(int milliseconds);

// The environment variable that names the device of port n.
std::string PortVariable(int number);

// What a resource name opens: "ASRLn::INSTR" is serial port n, whose alias names its line;
// "TCPIP[board]::HOST::PORT::SOCKET" a raw socket to HOST:PORT, a line without wire time. On
// failure the detail says which forms the driver takes.
struct ResourceTarget : Outcome {
    int portNumber = 0; // n of ASRLn::INSTR; 0 for a socket
    PortConfig socket;  // for a socket resource
};

ResourceTarget ParseResourceName(std::string_view name);

struct PortResolution : Outcome {
    PortConfig port;
};

// Port n's device from the variable's value "DEVICE[,BAUD]" (variableValue may be null: then
// /dev/ttyS<n-1> at 9600 baud).
PortResolution ResolvePort(int number, const char* variableValue);

} // namespace qv5318
