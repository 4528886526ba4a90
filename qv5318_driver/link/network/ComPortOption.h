// RFC 2217, the telnet COM-PORT option: the client's requests that set the serial line of an
// access server, and what the server sends back (its answers, its notifications, its flow
// control of the data).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv5318::comport {

// The client's commands; the server answers each with the same number plus kServerOffset.
enum Command : std::uint8_t {
    kSignature = 0,
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kNotifyLineState = 6,
    kNotifyModemState = 7,
    kFlowControlSuspend = 8,
    kFlowControlResume = 9,
    kSetLineStateMask = 10,
    kSetModemStateMask = 11,
    kPurgeData = 12,
};
inline constexpr std::uint8_t kServerOffset = 100;

inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kOneStopBit = 1;
inline constexpr std::uint8_t kNoFlowControl = 1;      // SET-CONTROL: outbound flow control off
inline constexpr std::uint8_t kPurgeReceiveBuffer = 1; // PURGE-DATA: what the line has received

// "IAC SB COM-PORT-OPTION command value IAC SE", the value escaped.
std::string Request(Command command, std::string_view value);
std::string SetBaudRate(std::uint32_t baud);
std::string SetByte(Command command, std::uint8_t value);

// The line's settings as the server reported them.
struct ServerLine {
    std::optional<std::uint32_t> baud;
    std::optional<std::uint8_t> dataSize;
    std::optional<std::uint8_t> parity;
    std::optional<std::uint8_t> stopSize;
    bool suspended = false; // the server asked for no more data until it resumes

    bool Complete() const { return baud && dataSize && parity && stopSize; }
};

// Takes one COM-PORT subnegotiation from the server (its bytes after the option). Returns what
// to send back: the client's signature when the server asks for it, else nothing.
std::string ApplyFromServer(std::string_view value, ServerLine& line);

// "9600 baud, 8 data bits, no parity, 1 stop bit", what the server said it set.
std::string DescribeLine(const ServerLine& line);

} // namespace qv5318::comport
