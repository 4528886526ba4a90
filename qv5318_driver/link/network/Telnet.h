// Telnet as a byte stream: the IAC escaping of data both ways, the commands mixed into what a
// server sends, and the option negotiation (RFC 854, RFC 855; each side's options kept apart as
// RFC 1143 has it, so that no request is ever answered twice and no answer loops).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv5318::telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kEcho = 1;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPort = 44;

// The bytes with every IAC doubled, as data and subnegotiation values are sent. Without binary
// transmission a CR is also followed by NUL, as the network virtual terminal has it.
std::string Escape(std::string_view bytes, bool binary = true);

// "IAC verb option".
std::string Command(std::uint8_t verb, std::uint8_t option);

// "IAC SB option <value, escaped> IAC SE".
std::string Subnegotiation(std::uint8_t option, std::string_view value);

struct Event {
    std::uint8_t verb = 0; // kWill, kWont, kDo, kDont, or kSb for a subnegotiation
    std::uint8_t option = 0;
    std::string value; // a subnegotiation's bytes after the option, unescaped
};

// Splits what a server sends into data and commands, whatever the read boundaries.
class Decoder {
public:
    // Without the server's binary transmission its CR comes as CR NUL (or CR LF): NUL is dropped.
    void SetServerBinary(bool binary) { m_serverBinary = binary; }
    // Data bytes go to `data`, negotiations and subnegotiations to `events`; other commands (NOP,
    // go ahead, a data mark) carry nothing for a serial line and are dropped.
    void Feed(std::string_view bytes, std::string& data, std::vector<Event>& events);

private:
    enum class State { Data, Iac, Verb, Sub, SubIac };
    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    Event m_sub;
    bool m_afterCr = false;
    bool m_serverBinary = false;
    // A subnegotiation longer than this is no COM-PORT message: the rest of it is dropped.
    static constexpr std::size_t kMaxSubBytes = 256;
};

// One side's state of one option (RFC 1143 without the queue: the driver never changes its mind).
// Only a change of state is answered: a request for what is already so, or for an option
// refused before, gets no answer, so a server repeating itself gets nothing back.
enum class OptionState : std::uint8_t {
    No,
    WantYes, // asked for, no answer yet
    Yes,
    Refused, // asked for and refused, by either side: No, remembered
};

// Which options each side has, and the answers a server's negotiation calls for.
class Negotiation {
public:
    // `ours`: options this side takes when asked (WILL); `theirs`: options it lets the server
    // take (DO). Everything else is refused.
    Negotiation(std::vector<std::uint8_t> ours, std::vector<std::uint8_t> theirs);

    // Asks for an option on this side (WILL) or the server's (DO); the bytes to send.
    std::string RequestOurs(std::uint8_t option);
    std::string RequestTheirs(std::uint8_t option);

    // The bytes that answer a WILL, WONT, DO or DONT from the server (often none).
    std::string Answer(const Event& event);

    OptionState Ours(std::uint8_t option) const { return m_ours[option]; }
    OptionState Theirs(std::uint8_t option) const { return m_theirs[option]; }

private:
    std::array<bool, 256> m_mayOurs{};
    std::array<bool, 256> m_mayTheirs{};
    std::array<OptionState, 256> m_ours{};
    std::array<OptionState, 256> m_theirs{};
};

} // namespace qv5318::telnet
