// The telnet byte stream on buffers: escaping, decoding whatever the read boundaries, the option
// negotiation's answers, and the COM-PORT messages of RFC 2217.
#include "Telnet.h"

#include "ComPortOption.h"
#include "TelnetBytes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace network_test;

using namespace qv5318;
using telnet::Event;

constexpr int NOP = 241;

TEST(TelnetEscape, DoublesEveryIacAndPadsCrOnlyWithoutBinary) {
    EXPECT_EQ(telnet::Escape(Bytes({'a', 255, 'b', 255, 255})),
              Bytes({'a', 255, 255, 'b', 255, 255, 255, 255}));
    EXPECT_EQ(telnet::Escape("a\rb\n"), "a\rb\n");
    EXPECT_EQ(telnet::Escape("a\rb\n", false), std::string("a\r\0b\n", 5));
    EXPECT_EQ(telnet::Subnegotiation(44, Bytes({1, 0, 0, 255, 0})),
              Bytes({IAC, SB, 44, 1, 0, 0, 255, 255, 0, IAC, SE}));
}

struct Decoded {
    std::string data;
    std::vector<Event> events;
};

Decoded DecodeWhole(const std::string& stream, bool serverBinary) {
    telnet::Decoder decoder;
    decoder.SetServerBinary(serverBinary);
    Decoded out;
    decoder.Feed(stream, out.data, out.events);
    return out;
}

Decoded DecodeByteByByte(const std::string& stream, bool serverBinary) {
    telnet::Decoder decoder;
    decoder.SetServerBinary(serverBinary);
    Decoded out;
    for (const char c : stream) {
        decoder.Feed(std::string_view(&c, 1), out.data, out.events);
    }
    return out;
}

// A line cut up by every kind of command a server may put between its bytes.
const std::string kMixed = "+2.25E" + Bytes({IAC, NOP}) + "+01," +
                           Bytes({IAC, SB, 44, 107, 0x30, IAC, SE}) + "1" + Bytes({IAC, IAC}) +
                           "2" + Bytes({IAC, DO, 1}) + "\r" +
                           Bytes({IAC, SB, 44, 101, 0, 0, 37, 128, IAC, SE}) + "\n" +
                           Bytes({IAC, SB, 44, 107, IAC, IAC, IAC, SE});

TEST(TelnetDecoder, SplitsDataFromCommandsWhateverTheReadBoundaries) {
    for (const bool byteByByte : {false, true}) {
        const Decoded out = byteByByte ? DecodeByteByByte(kMixed, true) : DecodeWhole(kMixed, true);
        EXPECT_EQ(out.data, "+2.25E+01,1" + Bytes({255}) + "2\r\n") << byteByByte;
        ASSERT_EQ(out.events.size(), 4u) << byteByByte;
        EXPECT_EQ(out.events[0].verb, SB);
        EXPECT_EQ(out.events[0].option, 44);
        EXPECT_EQ(out.events[0].value, Bytes({107, 0x30}));
        EXPECT_EQ(out.events[1].verb, DO);
        EXPECT_EQ(out.events[1].option, 1);
        EXPECT_EQ(out.events[2].value, Bytes({101, 0, 0, 37, 128}));
        // An escaped 255 inside a subnegotiation is one byte of its value.
        EXPECT_EQ(out.events[3].value, Bytes({107, 255}));
    }
}

TEST(TelnetDecoder, DropsTheVirtualTerminalsNulAfterCrUnlessTheServerSendsBinary) {
    const std::string stream = std::string("a\r\0b\r\n", 6);
    EXPECT_EQ(DecodeByteByByte(stream, false).data, "a\rb\r\n");
    EXPECT_EQ(DecodeByteByByte(stream, true).data, stream);
    // A NUL that follows no CR is data either way.
    EXPECT_EQ(DecodeWhole(std::string("a\0b", 3), false).data, std::string("a\0b", 3));
}

TEST(TelnetDecoder, TakesACommandThatCutsASubnegotiationShort) {
    const Decoded out = DecodeWhole(Bytes({IAC, SB, 44, 107, IAC, WILL, 3}) + "x", true);
    EXPECT_EQ(out.data, "x");
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(out.events[0].verb, WILL);
    EXPECT_EQ(out.events[0].option, 3);
}

TEST(TelnetDecoder, HoldsASubnegotiationWithoutEndToAFewHundredBytes) {
    // A server that sends a megabyte inside one subnegotiation: no COM-PORT message is that
    // long, and the decoder keeps no more of it than one could be.
    const std::string flood(1 << 20, 'a');
    const Decoded out = DecodeWhole(Bytes({IAC, SB, 44}) + flood + Bytes({IAC, SE}) + "x", true);
    EXPECT_EQ(out.data, "x");
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(out.events[0].option, 44);
    EXPECT_LE(out.events[0].value.size(), 1024u);
}

struct NegotiationCase {
    const char* name;
    bool requestFirst; // the client asked for the option before the server's word
    bool ours;         // about the client's side (DO/DONT) or the server's (WILL/WONT)
    int option;
    int verb;
    std::string answer;
    telnet::OptionState after;
};

void PrintTo(const NegotiationCase& c, std::ostream* os) {
    *os << c.name;
}

class Negotiations : public testing::TestWithParam<NegotiationCase> {};

TEST_P(Negotiations, AnswerEachRequestOnceAndRefuseWhatTheDriverDoesNotTake) {
    const NegotiationCase& c = GetParam();
    telnet::Negotiation negotiation({44, 0, 3}, {0, 3});
    const auto option = static_cast<std::uint8_t>(c.option);
    if (c.requestFirst) {
        const std::string request =
            c.ours ? negotiation.RequestOurs(option) : negotiation.RequestTheirs(option);
        EXPECT_EQ(request, Bytes({IAC, c.ours ? WILL : DO, c.option}));
        // Asking twice sends nothing more.
        EXPECT_EQ(c.ours ? negotiation.RequestOurs(option) : negotiation.RequestTheirs(option), "");
    }
    const Event event{static_cast<std::uint8_t>(c.verb), option, {}};
    EXPECT_EQ(negotiation.Answer(event), c.answer);
    EXPECT_EQ(c.ours ? negotiation.Ours(option) : negotiation.Theirs(option), c.after);
    // The same word again is never answered: nothing loops, and a server repeating itself
    // gets nothing back.
    EXPECT_EQ(negotiation.Answer(event), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Negotiations,
    testing::Values(
        NegotiationCase{"ComPortAccepted", true, true, 44, DO, "", telnet::OptionState::Yes},
        NegotiationCase{"ComPortRefused", true, true, 44, DONT, "", telnet::OptionState::Refused},
        NegotiationCase{"BinaryOffered", false, false, 0, WILL, Bytes({IAC, DO, 0}),
                        telnet::OptionState::Yes},
        NegotiationCase{"BinaryAskedOfUs", false, true, 0, DO, Bytes({IAC, WILL, 0}),
                        telnet::OptionState::Yes},
        NegotiationCase{"EchoOfferedIsRefused", false, false, 1, WILL, Bytes({IAC, DONT, 1}),
                        telnet::OptionState::Refused},
        NegotiationCase{"EchoAskedOfUsIsRefused", false, true, 1, DO, Bytes({IAC, WONT, 1}),
                        telnet::OptionState::Refused},
        NegotiationCase{"UnknownOptionRefused", false, true, 24, DO, Bytes({IAC, WONT, 24}),
                        telnet::OptionState::Refused},
        NegotiationCase{"DontForAnOptionThatIsOffIsNotAnswered", false, true, 1, DONT, "",
                        telnet::OptionState::No},
        NegotiationCase{"WontForAnOptionThatIsOffIsNotAnswered", false, false, 3, WONT, "",
                        telnet::OptionState::No}),
    [](const testing::TestParamInfo<NegotiationCase>& param) { return param.param.name; });

TEST(TelnetNegotiation, AnOptionTurnedOffIsAcknowledgedOnce) {
    telnet::Negotiation negotiation({0}, {0});
    EXPECT_EQ(negotiation.Answer(Event{DO, 0, {}}), Bytes({IAC, WILL, 0}));
    EXPECT_EQ(negotiation.Answer(Event{DO, 0, {}}), ""); // already on
    EXPECT_EQ(negotiation.Answer(Event{DONT, 0, {}}), Bytes({IAC, WONT, 0}));
    EXPECT_EQ(negotiation.Answer(Event{DONT, 0, {}}), "");
    EXPECT_EQ(negotiation.Ours(0), telnet::OptionState::No);
}

TEST(ComPortOption, RequestsCarryTheirValuesInNetworkOrderEscaped) {
    EXPECT_EQ(comport::SetBaudRate(115200), Bytes({IAC, SB, 44, 1, 0, 1, 0xC2, 0, IAC, SE}));
    // 0x00FFFF00: both 255s are doubled.
    EXPECT_EQ(comport::SetBaudRate(0x00FFFF00),
              Bytes({IAC, SB, 44, 1, 0, 255, 255, 255, 255, 0, IAC, SE}));
    EXPECT_EQ(comport::SetByte(comport::kSetDataSize, 8), Bytes({IAC, SB, 44, 2, 8, IAC, SE}));
}

TEST(ComPortOption, TheServersAnswersAndFlowControlSetTheLineItReports) {
    comport::ServerLine line;
    EXPECT_EQ(comport::ApplyFromServer(Bytes({101, 0, 0, 0x25, 0x80}), line), "");
    EXPECT_FALSE(line.Complete());
    comport::ApplyFromServer(Bytes({102, 8}), line);
    comport::ApplyFromServer(Bytes({103, 1}), line);
    comport::ApplyFromServer(Bytes({107, 0x30}), line); // a modem state notification: nothing
    comport::ApplyFromServer(Bytes({104, 1}), line);
    ASSERT_TRUE(line.Complete());
    EXPECT_EQ(*line.baud, 9600u);
    EXPECT_EQ(comport::DescribeLine(line), "9600 baud, 8 data bits, no parity, 1 stop bit");
    comport::ApplyFromServer(Bytes({108}), line);
    EXPECT_TRUE(line.suspended);
    comport::ApplyFromServer(Bytes({109}), line);
    EXPECT_FALSE(line.suspended);
    // A malformed answer sets nothing.
    comport::ServerLine other;
    comport::ApplyFromServer(Bytes({101, 0, 0x25}), other);
    EXPECT_FALSE(other.baud);
}

TEST(ComPortOption, ASignatureRequestIsAnsweredAndTheServersOwnIsNot) {
    comport::ServerLine line;
    const std::string answer = comport::ApplyFromServer(Bytes({0}), line);
    ASSERT_GT(answer.size(), 6u);
    EXPECT_EQ(answer.substr(0, 4), Bytes({IAC, SB, 44, 0}));
    EXPECT_EQ(comport::ApplyFromServer("\x64ser2net", line), "");
    EXPECT_EQ(comport::ApplyFromServer(Bytes({0}) + "server", line), "");
}

} // namespace
