/*
 * Builds the bytes of the client's requests and folds the server's subnegotiations into a
 * ServerLine. The setters turn their value into bytes and go through Request, which leaves the
 * framing to telnet::Subnegotiation. ApplyFromServer takes in one setting per call, so the line's
 * set-up calls on until ServerLine::Complete() holds and only then compares the values. Nothing
 * here keeps state or touches a socket: the caller passes the record in and sends what is
 * returned.
 */
#include "ComPortOption.h"

#include "NumberText.h"
#include "Telnet.h"

namespace qv5318::comport {
namespace {

constexpr std::string_view kSignatureText = "Pyrova QV5318 driver";

// The server's byte is stored unchecked, so a code outside 1 to 5 can arrive here; it is shown by
// its number, 0 as "parity 0".
std::string ParityName(std::uint8_t parity) {
    switch (parity) {
    case 1:
        return "no parity";
    case 2:
        return "odd parity";
    case 3:
        return "even parity";
    case 4:
        return "mark parity";
    case 5:
        return "space parity";
    default:
        return "parity " + FormatInt(parity);
    }
}

// The code is no count of bits: 3 stands for one and a half.
std::string StopBitsName(std::uint8_t stopSize) {
    switch (stopSize) {
    case 1:
        return "1 stop bit";
    case 2:
        return "2 stop bits";
    case 3:
        return "1.5 stop bits";
    default:
        return "stop size " + FormatInt(stopSize);
    }
}

} // namespace

// `value` must be raw: nothing is escaped before the framing, and a caller that did so would have
// its bytes doubled.
std::string Request(Command command, std::string_view value) {
    std::string payload(1, static_cast<char>(command));
    payload += value;
    return telnet::Subnegotiation(telnet::kComPort, payload);
}

std::string SetBaudRate(std::uint32_t baud) {
    // Most significant byte first, each cast keeping the low eight bits: 9600 is 0x2580 and goes
    // out as 00 00 25 80.
    const std::string value{static_cast<char>(baud >> 24), static_cast<char>(baud >> 16),
                            static_cast<char>(baud >> 8), static_cast<char>(baud)};
    return Request(kSetBaudRate, value);
}

std::string SetByte(Command command, std::uint8_t value) {
    return Request(command, std::string(1, static_cast<char>(value)));
}

std::string ApplyFromServer(std::string_view value, ServerLine& line) {
    // Calling front() on an empty view is undefined, so a subnegotiation without a command ends
    // here.
    if (value.empty()) {
        return "";
    }
    const auto command = static_cast<std::uint8_t>(value.front());
    const std::string_view rest = value.substr(1);
    // Call it only once `rest` is known not to be empty. The cast matters where char is signed:
    // without it a byte of 0x80 or more would turn negative and spoil the value it is widened
    // into.
    const auto byte = [&rest] { return static_cast<std::uint8_t>(rest.front()); };
    if (command == kSignature) {
        // The server asks who we are (an empty request) or says who it is (RFC 2217 lets a
        // server send the client's command too): only the request is answered.
        return rest.empty() ? Request(kSignature, kSignatureText) : "";
    }
    // The subtraction is done in int, so 101 becomes 1, an answer to SET-BAUDRATE, while a bare 1
    // becomes -99 and falls to the default instead of passing for an answer.
    switch (command - kServerOffset) {
    case kSetBaudRate:
        // A value of the wrong length leaves the field as it was, so a setting not yet reported
        // stays unanswered. The bytes 00 01 C2 00 give 0x1C200, 115200 baud.
        if (rest.size() == 4) {
            line.baud = static_cast<std::uint32_t>(byte()) << 24 |
                        static_cast<std::uint32_t>(static_cast<std::uint8_t>(rest[1])) << 16 |
                        static_cast<std::uint32_t>(static_cast<std::uint8_t>(rest[2])) << 8 |
                        static_cast<std::uint32_t>(static_cast<std::uint8_t>(rest[3]));
        }
        break;
    case kSetDataSize:
        if (rest.size() == 1) {
            line.dataSize = byte();
        }
        break;
    case kSetParity:
        if (rest.size() == 1) {
            line.parity = byte();
        }
        break;
    case kSetStopSize:
        if (rest.size() == 1) {
            line.stopSize = byte();
        }
        break;
    // Holds until a resume arrives: NetworkTransport::Flush keeps the data back meanwhile but
    // still sends telnet answers.
    case kFlowControlSuspend:
        line.suspended = true;
        break;
    case kFlowControlResume:
        line.suspended = false;
        break;
    default:
        // The line and modem state notifications, and the answers to SET-CONTROL, the masks
        // and PURGE-DATA, change nothing the driver acts on.
        break;
    }
    return "";
}

// Works on a half-filled record too, since each field is tested before it is read.
std::string DescribeLine(const ServerLine& line) {
    const std::string baud = line.baud ? FormatInt(*line.baud) + " baud" : "baud rate unknown";
    const std::string size =
        line.dataSize ? FormatInt(*line.dataSize) + " data bits" : "data size unknown";
    const std::string parity = line.parity ? ParityName(*line.parity) : "parity unknown";
    const std::string stop = line.stopSize ? StopBitsName(*line.stopSize) : "stop bits unknown";
    return baud + ", " + size + ", " + parity + ", " + stop;
}

} // namespace qv5318::comport
