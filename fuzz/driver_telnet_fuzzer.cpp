// The driver's telnet and RFC 2217 side on what a network peer may send: the decoder that splits
// a server's bytes into data and commands, the option negotiation that answers them, and the
// COM-PORT messages that report the server's line, and what the driver holds of a connection
// whose server floods and never reads.
//
// Input: byte 0 says whether the server sends binary, bytes 1 to 3 set the read sizes the
// stream arrives in, the rest is the stream. The same bytes are read once more as a script of
// data, negotiations, subnegotiations and other commands, encoded as a server sends them.
#include "ComPortOption.h"
#include "FuzzCheck.h"
#include "Telnet.h"
#include "TelnetConnection.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace telnet = qv5318::telnet;
namespace comport = qv5318::comport;

// A subnegotiation the decoder keeps whole: longer ones are cut to this many bytes.
constexpr std::size_t kKeptSubBytes = 256;

bool SameEvent(const telnet::Event& a, const telnet::Event& b) {
    return a.verb == b.verb && a.option == b.option && a.value == b.value;
}

bool SameEvents(const std::vector<telnet::Event>& a, const std::vector<telnet::Event>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameEvent);
}

std::size_t Count(std::string_view text, std::uint8_t byte) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), static_cast<char>(byte)));
}

struct Decoded {
    std::string data;
    std::vector<telnet::Event> events;
};

// Feeds the stream in reads of the given sizes, in turn, to one decoder.
Decoded Decode(std::string_view stream, bool serverBinary,
               const std::array<std::size_t, 3>& reads) {
    telnet::Decoder decoder;
    decoder.SetServerBinary(serverBinary);
    Decoded out;
    for (std::size_t offset = 0, n = 0; offset < stream.size(); ++n) {
        const std::size_t count = std::min(reads[n % reads.size()], stream.size() - offset);
        decoder.Feed(stream.substr(offset, count), out.data, out.events);
        offset += count;
    }
    return out;
}

// Any stream: nothing comes out that did not come in, no command byte leaks into the data, and
// the read boundaries change nothing.
void CheckAnyStream(std::string_view stream, bool serverBinary,
                    const std::array<std::size_t, 3>& reads) {
    const Decoded whole = Decode(stream, serverBinary, {stream.size() + 1, 1, 1});
    const Decoded cut = Decode(stream, serverBinary, reads);
    FUZZ_CHECK(cut.data == whole.data && SameEvents(cut.events, whole.events));

    std::size_t carried = whole.data.size();
    for (const telnet::Event& event : whole.events) {
        FUZZ_CHECK(event.verb == telnet::kWill || event.verb == telnet::kWont ||
                   event.verb == telnet::kDo || event.verb == telnet::kDont ||
                   event.verb == telnet::kSb);
        FUZZ_CHECK(event.verb == telnet::kSb || event.value.empty());
        FUZZ_CHECK(event.value.size() <= kKeptSubBytes);
        carried += 3 + event.value.size(); // IAC, the verb (or SB) and the option at least
    }
    FUZZ_CHECK(carried <= stream.size());
    // A 255 in the data is one the server escaped as IAC IAC.
    FUZZ_CHECK(2 * Count(whole.data, telnet::kIac) <= Count(stream, telnet::kIac));
    if (Count(stream, telnet::kIac) == 0) {
        FUZZ_CHECK(whole.events.empty());
        // Without IAC the stream is all data: only a NUL right after a CR of the virtual
        // terminal is dropped.
        std::string expected;
        bool afterCr = false;
        for (const char c : stream) {
            if (c == '\0' && afterCr && !serverBinary) {
                afterCr = false;
                continue;
            }
            afterCr = c == '\r';
            expected += c;
        }
        FUZZ_CHECK(whole.data == expected);
    }
}

// Reads the script: each step is one byte saying what comes, then its bytes.
class Script {
public:
    explicit Script(std::string_view bytes) : m_bytes(bytes) {}
    bool Done() const { return m_next >= m_bytes.size(); }
    std::uint8_t Byte() { return Done() ? 0 : static_cast<std::uint8_t>(m_bytes[m_next++]); }
    std::string_view Take(std::size_t count) {
        const std::string_view taken = m_bytes.substr(std::min(m_next, m_bytes.size()), count);
        m_next += taken.size();
        return taken;
    }

private:
    std::string_view m_bytes;
    std::size_t m_next = 0;
};

// What a server sends, built from its parts: the decoder gives back exactly the data and the
// commands, in order, whatever the bytes of the data and the values.
void CheckEncodedParts(std::string_view scriptBytes, bool serverBinary,
                       const std::array<std::size_t, 3>& reads) {
    Script script(scriptBytes);
    std::string wire;
    Decoded expected;
    constexpr std::array<std::uint8_t, 4> kVerbs = {telnet::kWill, telnet::kWont, telnet::kDo,
                                                    telnet::kDont};
    while (!script.Done()) {
        switch (script.Byte() % 4) {
        case 0: { // data, escaped as the server escapes it
            const std::string_view bytes = script.Take(script.Byte());
            wire += telnet::Escape(bytes, serverBinary);
            expected.data += bytes;
            break;
        }
        case 1: { // a negotiation
            const std::uint8_t verb = kVerbs[script.Byte() % kVerbs.size()];
            const std::uint8_t option = script.Byte();
            wire += telnet::Command(verb, option);
            expected.events.push_back({verb, option, {}});
            break;
        }
        case 2: { // a subnegotiation; its option byte is sent as it is, so never IAC
            std::uint8_t option = script.Byte();
            option = option == telnet::kIac ? telnet::kComPort : option;
            const std::string_view value = script.Take(script.Byte() % 200);
            wire += telnet::Subnegotiation(option, value);
            expected.events.push_back({telnet::kSb, option, std::string(value)});
            break;
        }
        default: { // NOP, a data mark, go ahead and the like: nothing for a serial line
            wire += static_cast<char>(telnet::kIac);
            wire += static_cast<char>(241 + script.Byte() % 9);
            break;
        }
        }
    }
    const Decoded decoded = Decode(wire, serverBinary, reads);
    FUZZ_CHECK(decoded.data == expected.data);
    FUZZ_CHECK(SameEvents(decoded.events, expected.events));
}

// The negotiation as the network transport sets it up, answering every event of the stream:
// each answer is one command about the event's option, the state agrees with what was said,
// and only the options the driver takes are ever on.
void CheckNegotiation(const std::vector<telnet::Event>& events) {
    const std::array<std::uint8_t, 3> kTaken = {telnet::kComPort, telnet::kBinary,
                                                telnet::kSuppressGoAhead};
    telnet::Negotiation negotiation({kTaken.begin(), kTaken.end()}, {kTaken.begin(), kTaken.end()});
    FUZZ_CHECK(negotiation.RequestOurs(telnet::kComPort) ==
               telnet::Command(telnet::kWill, telnet::kComPort));
    FUZZ_CHECK(negotiation.RequestOurs(telnet::kComPort).empty()); // asked once only
    negotiation.RequestOurs(telnet::kBinary);
    negotiation.RequestTheirs(telnet::kBinary);

    comport::ServerLine line;
    std::optional<std::uint32_t> baud;
    bool suspended = false;
    for (const telnet::Event& event : events) {
        if (event.verb == telnet::kSb) {
            if (event.option != telnet::kComPort) {
                continue;
            }
            const std::string answer = comport::ApplyFromServer(event.value, line);
            const std::string_view value = event.value;
            const bool signatureRequest = value.size() == 1 && value[0] == comport::kSignature;
            FUZZ_CHECK(answer.empty() != signatureRequest);
            if (value.size() == 5 && static_cast<std::uint8_t>(value[0]) ==
                                         comport::kServerOffset + comport::kSetBaudRate) {
                baud = static_cast<std::uint32_t>(static_cast<std::uint8_t>(value[1])) << 24 |
                       static_cast<std::uint32_t>(static_cast<std::uint8_t>(value[2])) << 16 |
                       static_cast<std::uint32_t>(static_cast<std::uint8_t>(value[3])) << 8 |
                       static_cast<std::uint32_t>(static_cast<std::uint8_t>(value[4]));
            }
            if (!value.empty() && static_cast<std::uint8_t>(value[0]) ==
                                      comport::kServerOffset + comport::kFlowControlSuspend) {
                suspended = true;
            }
            if (!value.empty() && static_cast<std::uint8_t>(value[0]) ==
                                      comport::kServerOffset + comport::kFlowControlResume) {
                suspended = false;
            }
            FUZZ_CHECK(line.baud == baud && line.suspended == suspended);
            // What the server reported reaches a message: printable, whatever it sent.
            FUZZ_CHECK(OnlyPrintable(comport::DescribeLine(line)));
            continue;
        }
        const bool aboutOurs = event.verb == telnet::kDo || event.verb == telnet::kDont;
        const telnet::OptionState before =
            aboutOurs ? negotiation.Ours(event.option) : negotiation.Theirs(event.option);
        const std::string answer = negotiation.Answer(event);
        const telnet::OptionState after =
            aboutOurs ? negotiation.Ours(event.option) : negotiation.Theirs(event.option);
        const bool taken = std::find(kTaken.begin(), kTaken.end(), event.option) != kTaken.end();
        FUZZ_CHECK(after != telnet::OptionState::Yes || taken);
        const bool enable = event.verb == telnet::kWill || event.verb == telnet::kDo;
        if (enable && before == telnet::OptionState::Yes) {
            FUZZ_CHECK(answer.empty()); // no answer to what is already so: no loop
        }
        if (answer.empty()) {
            continue;
        }
        FUZZ_CHECK(answer.size() == 3 && static_cast<std::uint8_t>(answer[0]) == telnet::kIac &&
                   static_cast<std::uint8_t>(answer[2]) == event.option);
        const auto verb = static_cast<std::uint8_t>(answer[1]);
        const bool yes = verb == (aboutOurs ? telnet::kWill : telnet::kDo);
        FUZZ_CHECK(yes || verb == (aboutOurs ? telnet::kWont : telnet::kDont));
        FUZZ_CHECK(yes == (after == telnet::OptionState::Yes));
    }
}

// A server that sends the stream again and again and never reads the answers: what the driver
// holds of the connection stays within its bounds.
void CheckHeldBytes(std::string_view stream, const std::array<std::size_t, 3>& reads) {
    qv5318::TelnetConnection connection;
    qv5318::LineBuffer buffer;
    for (int round = 0; round < 64; ++round) {
        for (std::size_t offset = 0, n = 0; offset < stream.size(); ++n) {
            // The read sizes the input gives in the first round, whole reads after it.
            const std::size_t read = round == 0 ? reads[n % reads.size()] : stream.size();
            const std::size_t count = std::min(read, stream.size() - offset);
            connection.TakeIn(stream.substr(offset, count), buffer);
            offset += count;
            FUZZ_CHECK(connection.AnswersSize() <= qv5318::TelnetConnection::kMaxAnswers);
            FUZZ_CHECK(buffer.Pending().size() <= qv5318::TelnetConnection::kMaxSetUpData);
        }
    }
}

// Data the driver sends: escaped, it decodes to itself, and every IAC in it is doubled.
void CheckEscape(std::string_view bytes) {
    for (const bool binary : {true, false}) {
        const std::string escaped = telnet::Escape(bytes, binary);
        FUZZ_CHECK(escaped.size() ==
                   bytes.size() + Count(bytes, telnet::kIac) + (binary ? 0 : Count(bytes, '\r')));
        const Decoded decoded = Decode(escaped, binary, {7, 1, 64});
        FUZZ_CHECK(decoded.data == bytes && decoded.events.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const bool serverBinary = (data[0] & 1) != 0;
    const std::array<std::size_t, 3> reads{1 + data[1] % 16u, 1 + data[2] % 16u,
                                           1 + data[3] % 128u};
    const std::string_view stream(reinterpret_cast<const char*>(data + 4), size - 4);

    CheckAnyStream(stream, serverBinary, reads);
    CheckNegotiation(Decode(stream, serverBinary, reads).events);
    CheckEncodedParts(stream, serverBinary, reads);
    CheckEscape(stream);
    CheckHeldBytes(stream, reads);
    return 0;
}
