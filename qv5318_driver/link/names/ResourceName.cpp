/*
 * Turns the names a program opens, and the variable values that configure serial ports, into
 * targets and port settings. ParseResourceName sorts a name into a serial port number or a raw
 * socket. For a number, ResolvePort picks the default device or reads the variable's value, which
 * ParsePortValue takes apart from its end before ParseTarget judges the device or URL. Failures
 * travel back as fields of the results, and the two outer functions turn them into a status and a
 * message.
 */
#include "ResourceName.h"

#include "BaudRates.h"
#include "DetailText.h"
#include "NumberText.h"

namespace qv5318 {

// Accepts 1 to 9999 without leading zeros, so each port has one number spelling: "ASRL12::instr"
// gives 12, "ASRL012::INSTR" nothing.
std::optional<int> ParsePortNumber(std::string_view name) {
    constexpr std::string_view kPrefix = "ASRL";
    constexpr std::string_view kSuffix = "::INSTR";
    // The length check keeps the subtractions below from wrapping around on a short name such as
    // "ASRL".
    if (!StartsWithIgnoringCase(name, kPrefix) || name.size() < kPrefix.size() + kSuffix.size()) {
        return std::nullopt;
    }
    const std::string_view tail = name.substr(name.size() - kSuffix.size());
    if (!EqualsIgnoringCase(tail, kSuffix)) {
        return std::nullopt;
    }
    const std::string_view digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (digits.empty() || digits.size() > 4 || digits.front() == '0') {
        return std::nullopt;
    }
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string PortVariable(int number) {
    return "QV5318_ASRL" + FormatInt(number);
}

namespace {

// "2500", "2500ms" or "10s", any case, blanks around the number allowed: 1 ms to one hour.
std::optional<int> ParseDuration(std::string_view text) {
    text = TrimBlanks(text);
    std::int64_t scale = 1;
    const auto endsWith = [&text](std::string_view unit) {
        return text.size() > unit.size() &&
               EqualsIgnoringCase(text.substr(text.size() - unit.size()), unit);
    };
    // "ms" must be tried before "s", as "2500ms" ends with both. A bare number counts as
    // milliseconds. endsWith wants text before the unit, so "s" alone is left whole and fails the
    // digit test.
    if (endsWith("ms")) {
        text.remove_suffix(2);
    } else if (endsWith("s")) {
        text.remove_suffix(1);
        scale = 1000;
    }
    text = TrimBlanks(text);
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt; // no sign: "+5s" and "-5s" are no durations
    }
    const std::optional<std::int64_t> number = ParseInt(text);
    // The limit is divided instead of multiplying the number, so a huge value cannot overflow.
    // "10s" has scale 1000 and gives 10000.
    if (!number || *number < 1 || *number > kMaxPortTimeoutMs / scale) {
        return std::nullopt;
    }
    return static_cast<int>(*number * scale);
}

PortValueParse Fault(std::string problem, std::string hint) {
    PortValueParse result;
    result.problem = std::move(problem);
    result.hint = std::move(hint);
    return result;
}

constexpr const char* kTimeoutHint = "timeout=MS, timeout=Nms or timeout=Ns, from 1 ms to 3600 s";

// The target before the settings: a device path, or a network line's URL.
PortValueParse ParseTarget(std::string_view target, PortValue port) {
    std::string_view rest;
    const std::optional<LineKind> kind = NetworkScheme(target, rest);
    if (!kind) {
        // Checked only after the known schemes, so that a mistyped one gets an error and is not
        // opened as a path.
        if (LooksLikeUrl(target)) {
            return Fault("is not a line this driver opens", NetworkFormsText() + ", or a device");
        }
        port.device = std::string(target);
        PortValueParse result;
        result.value = std::move(port);
        return result;
    }
    const HostPortParse address = ParseHostPort(rest);
    if (!address.value) {
        return Fault(address.problem, std::string(SchemeOf(*kind)) +
                                          "HOST:PORT[,BAUD] (an IPv6 address in brackets)");
    }
    port.kind = *kind;
    port.address = *address.value;
    port.device = NetworkUrl(*kind, port.address);
    PortValueParse result;
    result.value = std::move(port);
    return result;
}

} // namespace

// In "/dev/ttyS1,9600,timeout=5s" the timeout is taken first, as 5000 ms, then the rate, and
// "/dev/ttyS1" is left. A failure shows as `noDevice`, as `problem` with `hint`, or, with neither
// set and no `value`, as a bad rate.
PortValueParse ParsePortValue(std::string_view text) {
    PortValueParse result;
    std::string_view target = TrimBlanks(text);
    PortValue port;
    // Settings are taken from the end, so that a device path with a comma in it still works when
    // a rate follows it, as it always has.
    while (true) {
        const std::size_t comma = target.rfind(',');
        if (comma == std::string_view::npos) {
            break;
        }
        const std::string_view field = TrimBlanks(target.substr(comma + 1));
        // A field with '=' is taken for a setting even when a rate was already read, so an unknown
        // one is an error and not part of the device's name.
        if (const std::size_t equals = field.find('='); equals != std::string_view::npos) {
            if (!EqualsIgnoringCase(TrimBlanks(field.substr(0, equals)), "timeout")) {
                return Fault("has " + Quoted(field, 24) + ", which is no setting of a port",
                             "[,BAUD][,timeout=DURATION] after the device or URL");
            }
            if (port.replyTimeoutMs) {
                return Fault("gives timeout twice", "one timeout=DURATION");
            }
            port.replyTimeoutMs = ParseDuration(field.substr(equals + 1));
            if (!port.replyTimeoutMs) {
                return Fault("has timeout " + Quoted(TrimBlanks(field.substr(equals + 1)), 16),
                             kTimeoutHint);
            }
        } else {
            if (result.baudGiven) {
                // In "/dev/a,b,9600" the rate is already read when "b" is reached, so the device
                // is "/dev/a,b". Without the rate, "b" itself is reported as a bad one.
                break; // a comma of the device's own name
            }
            const std::optional<std::int64_t> baud = ParseInt(field);
            if (!baud || !IsSupportedBaud(*baud)) {
                result.badBaud = std::string(field);
                return result;
            }
            port.baud = static_cast<int>(*baud);
            result.baudGiven = true;
        }
        target = TrimBlanks(target.substr(0, comma));
    }
    if (target.empty()) {
        result.noDevice = true;
        return result;
    }
    PortValueParse parsed = ParseTarget(target, std::move(port));
    // ParseTarget builds a fresh result, so the flag has to be carried over, on failure too.
    parsed.baudGiven = result.baudGiven;
    return parsed;
}

std::string FormatPortTimeout(int milliseconds) {
    // Whole seconds are written as such: 10000 gives "10s", 2500 gives "2500ms". ParseDuration
    // reads both forms.
    return milliseconds % 1000 == 0 ? FormatInt(milliseconds / 1000) + "s"
                                    : FormatInt(milliseconds) + "ms";
}

ResourceTarget ParseResourceName(std::string_view name) {
    ResourceTarget target;
    // A serial name yields only its number here; finding the device is ResolvePort's work.
    if (const std::optional<int> number = ParsePortNumber(name)) {
        target.portNumber = *number;
        return target;
    }
    const SocketResourceParse socket = ParseSocketResource(name);
    if (socket.value) {
        target.socket.kind = LineKind::RawSocket;
        target.socket.address = *socket.value;
        target.socket.device = std::string(name); // as the program names it, in messages
        target.socket.baud = 0;                   // a LAN instrument: bytes take no wire time
        return target;
    }
    target.status = VI_ERROR_INV_RSRC_NAME;
    // A name that began as a TCPIP resource gets its precise fault, other names the list of
    // accepted forms.
    target.detail = socket.isTcpip
                        ? Quoted(name, 60) + " " + socket.problem + "."
                        : Quoted(name, 40) +
                              " is not a resource of this driver; use ASRLn::INSTR for serial "
                              "port n, or TCPIP0::HOST::PORT::SOCKET for a raw socket.";
    return target;
}

PortResolution ResolvePort(int number, const char* variableValue) {
    PortResolution result;
    PortConfig& port = result.port;
    port.number = number;
    port.variable = PortVariable(number);
    if (variableValue == nullptr) {
        // Port numbers start at 1 and ttyS devices at 0, so ASRL1 is /dev/ttyS0. Only a null value
        // selects this default; a variable that is set but blank is an error below.
        port.device = "/dev/ttyS" + FormatInt(number - 1);
        return result;
    }
    port.fromVariable = true;
    const PortValueParse parsed = ParsePortValue(variableValue);
    if (parsed.noDevice) {
        result.status = VI_ERROR_INV_RSRC_NAME;
        result.detail = port.variable + "=" + Quoted(TrimBlanks(variableValue)) +
                        " names no device; use DEVICE[,BAUD].";
        return result;
    }
    if (!parsed.problem.empty()) {
        result.status = VI_ERROR_INV_RSRC_NAME;
        result.detail = port.variable + "=" + Quoted(TrimBlanks(variableValue)) + " " +
                        parsed.problem + "; write " + parsed.hint + ".";
        return result;
    }
    // This must come after the two checks above: a missing value means a bad rate only once a
    // missing device and a described problem are ruled out.
    if (!parsed.value) {
        result.status = VI_ERROR_INV_RSRC_NAME;
        result.detail = port.variable + " gives baud rate " + Quoted(parsed.badBaud) +
                        "; use a standard rate such as 9600 or 115200.";
        return result;
    }
    // Copied field by field, because `port` already holds the number, the variable's name and
    // `fromVariable`, which the parsed value does not supply.
    port.device = parsed.value->device;
    port.baud = parsed.value->baud;
    port.kind = parsed.value->kind;
    port.address = parsed.value->address;
    port.replyTimeoutMs = parsed.value->replyTimeoutMs;
    return result;
}

} // namespace qv5318
