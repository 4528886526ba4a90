// The RFC 2217 transport against a scripted access server on the loopback interface: the
// negotiation, the line's settings byte for byte, IAC escaping both ways, the server's
// notifications and flow control in the middle of the data, and each way the set-up can fail.
#include "LoopbackServer.h"
#include "NetworkFixture.h"
#include "NetworkTransport.h"
#include "TelnetBytes.h"

#include <future>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace network_test;
using qv5318::Deadline;
using qv5318::IoError;
using qv5318::LineKind;
using qv5318::NetworkTransport;

// A server's answer to one of the client's COM-PORT requests.
std::string ServerSays(int command, std::initializer_list<int> value) {
    std::string out = Bytes({IAC, SB, 44, command + 100});
    for (const int byte : value) {
        out += static_cast<char>(byte);
        if (byte == IAC) {
            out += static_cast<char>(IAC);
        }
    }
    return out + Bytes({IAC, SE});
}

const std::string kSetBaud115200 = Bytes({IAC, SB, 44, 1, 0, 1, 0xC2, 0x00, IAC, SE});
const std::string kSetBaud9600 = Bytes({IAC, SB, 44, 1, 0, 0, 0x25, 0x80, IAC, SE});
const std::string kSetDataSize8 = Bytes({IAC, SB, 44, 2, 8, IAC, SE});
const std::string kSetParityNone = Bytes({IAC, SB, 44, 3, 1, IAC, SE});
const std::string kSetStopSize1 = Bytes({IAC, SB, 44, 4, 1, IAC, SE});

// What a well-behaved access server does: its own offers first, as ser2net makes them, then the
// answers to the client's option and settings, reporting `reportedBaud`.
void ServeSetUp(Peer& peer, int reportedBaud = 115200) {
    peer.Send(Bytes({IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 1, IAC, DONT, 1}));
    ASSERT_TRUE(peer.WaitFor(Bytes({IAC, WILL, 44}), 5s)) << "no WILL COM-PORT-OPTION";
    peer.Send(Bytes({IAC, DO, 0, IAC, WILL, 0, IAC, DO, 44}));
    ASSERT_TRUE(peer.WaitFor(kSetStopSize1, 5s)) << "no SET-STOPSIZE";
    peer.Send(ServerSays(7, {0x30}) +
              ServerSays(1, {(reportedBaud >> 24) & 255, (reportedBaud >> 16) & 255,
                             (reportedBaud >> 8) & 255, reportedBaud & 255}) +
              ServerSays(2, {8}) + ServerSays(3, {1}) + ServerSays(4, {1}));
}

struct Served {
    std::unique_ptr<NetworkTransport> transport;
    std::unique_ptr<Peer> peer;
};

Served OpenServed(LoopbackServer& server, int baud = 115200) {
    std::promise<std::unique_ptr<Peer>> accepted;
    std::thread serving([&] {
        auto peer = server.Accept(5s);
        if (peer) {
            ServeSetUp(*peer);
        }
        accepted.set_value(std::move(peer));
    });
    qv5318::NetworkOpen opened = NetworkTransport::Open(
        NetworkPort(LineKind::Rfc2217, "127.0.0.1", server.Port(), baud), 5000ms);
    serving.join();
    EXPECT_EQ(opened.status, VI_SUCCESS) << opened.detail;
    return Served{std::move(opened.transport), accepted.get_future().get()};
}

TEST(Rfc2217, NegotiatesTheOptionAndSetsTheLine8N1AtThePortsRate) {
    LoopbackServer server;
    Served served = OpenServed(server);
    ASSERT_TRUE(served.transport && served.peer);
    const std::string sent = served.peer->Received();
    // It asked for the option and for binary transmission both ways...
    EXPECT_NE(sent.find(Bytes({IAC, WILL, 44})), std::string::npos);
    EXPECT_NE(sent.find(Bytes({IAC, WILL, 0})), std::string::npos);
    EXPECT_NE(sent.find(Bytes({IAC, DO, 0})), std::string::npos);
    // ...took no go-aheads, refused the server's echo...
    EXPECT_NE(sent.find(Bytes({IAC, DO, 3})), std::string::npos);
    EXPECT_NE(sent.find(Bytes({IAC, WILL, 3})), std::string::npos);
    EXPECT_NE(sent.find(Bytes({IAC, DONT, 1})), std::string::npos);
    // ...and set the rate, 8 data bits, no parity and one stop bit, after the option was taken.
    const std::size_t taken = sent.find(Bytes({IAC, WILL, 44}));
    for (const std::string& request :
         {kSetBaud115200, kSetDataSize8, kSetParityNone, kSetStopSize1}) {
        const std::size_t at = sent.find(request);
        EXPECT_NE(at, std::string::npos);
        EXPECT_GT(at, taken);
    }
    EXPECT_EQ(served.transport->Baud(), 115200);
    EXPECT_EQ(*served.transport->ServerLineState().baud, 115200u);
    EXPECT_EQ(served.transport->Name(), "rfc2217://127.0.0.1:" + std::to_string(server.Port()));
}

TEST(Rfc2217, EscapesIacBothWaysAndKeepsCommandsOutOfTheData) {
    LoopbackServer server;
    Served served = OpenServed(server);
    ASSERT_TRUE(served.transport && served.peer);
    ASSERT_TRUE(served.transport
                    ->Write("A\xFF"
                            "B\n",
                            Deadline::After(2s))
                    .Ok());
    ASSERT_TRUE(served.peer->WaitFor("A\xFF\xFF"
                                     "B\n",
                                     2s));
    // A reply cut by a notification, a NOP, an escaped 255 and a request for echo.
    served.peer->Send("+2.25E" + ServerSays(6, {0x60}) + Bytes({IAC, 241}) + "+01" +
                      Bytes({IAC, IAC}) + Bytes({IAC, DO, 1}) + ",1\n");
    std::string line;
    ASSERT_TRUE(served.transport->ReadLine(line, Deadline::After(2s)).Ok());
    EXPECT_EQ(line, "+2.25E+01\xFF,1");
    // The request for echo was refused, once.
    ASSERT_TRUE(served.peer->WaitFor(Bytes({IAC, WONT, 1}), 2s));
}

TEST(Rfc2217, WritesWaitWhileTheServerHasSuspendedTheData) {
    LoopbackServer server;
    Served served = OpenServed(server);
    ASSERT_TRUE(served.transport && served.peer);
    served.peer->Send(ServerSays(8, {}));
    // Until the suspension has come in, the next write may still go: read a line behind it.
    served.peer->Send("marker\n");
    std::string line;
    ASSERT_TRUE(served.transport->ReadLine(line, Deadline::After(2s)).Ok());
    const qv5318::IoResult blocked = served.transport->Write("*IDN?\n", Deadline::After(200ms));
    EXPECT_EQ(blocked.error, IoError::Timeout);
    EXPECT_EQ(served.peer->Received().find("*IDN?"), std::string::npos);
    std::promise<qv5318::IoResult> written;
    std::thread writer(
        [&] { written.set_value(served.transport->Write("*RST\n", Deadline::After(10s))); });
    served.peer->Send(ServerSays(9, {}));
    ASSERT_TRUE(served.peer->WaitFor("*RST\n", 10s));
    writer.join();
    EXPECT_TRUE(written.get_future().get().Ok());
    // The write that timed out left nothing to go out later.
    EXPECT_EQ(served.peer->Received().find("*IDN?"), std::string::npos);
}

struct SetUpFailure {
    ViStatus status;
    std::string detail;
    double ms;
};

// Opens against a server that runs `script` on the connection.
template <typename Script>
SetUpFailure OpenAgainst(Script script, std::chrono::milliseconds wait, int baud = 115200) {
    LoopbackServer server;
    std::thread serving([&] {
        auto peer = server.Accept(5s);
        if (peer) {
            script(*peer);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    qv5318::NetworkOpen opened = NetworkTransport::Open(
        NetworkPort(LineKind::Rfc2217, "127.0.0.1", server.Port(), baud), wait);
    const double ms = MsSince(start);
    serving.join();
    EXPECT_FALSE(opened.transport);
    std::string detail = opened.detail;
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(server.Port());
    if (const std::size_t at = detail.find(url); at != std::string::npos) {
        detail.replace(at, url.size(), "URL");
    }
    return SetUpFailure{opened.status, detail, ms};
}

TEST(Rfc2217, AServerThatRefusesTheOptionIsNamedWithTheCure) {
    const SetUpFailure failure = OpenAgainst(
        [](Peer& peer) {
            ASSERT_TRUE(peer.WaitFor(Bytes({IAC, WILL, 44}), 5s));
            peer.Send(Bytes({IAC, DONT, 44}));
            peer.WaitForClose(5s);
        },
        5000ms);
    EXPECT_EQ(failure.status, VI_ERROR_IO);
    EXPECT_EQ(failure.detail, "The server at URL (QV5318_ASRL1) refuses RFC 2217 (COM-PORT): for "
                              "a raw port write socket://, not rfc2217://; in ser2net, use "
                              "telnet(rfc2217).");
}

TEST(Rfc2217, ARawPortThatNeverNegotiatesTimesOutWithinTheWait) {
    const SetUpFailure failure = OpenAgainst([](Peer& peer) { peer.WaitForClose(10s); }, 300ms);
    EXPECT_EQ(failure.status, VI_ERROR_TMO);
    EXPECT_EQ(failure.detail, "The server at URL (QV5318_ASRL1) did not take up RFC 2217 within "
                              "300 ms: for a raw port write socket://, not rfc2217://. (No answer "
                              "to WILL COM-PORT-OPTION.)");
    EXPECT_GE(failure.ms, 299.0);
    EXPECT_LT(failure.ms, 5000.0);
}

TEST(Rfc2217, ALineSetToAnotherRateIsRefused) {
    const SetUpFailure failure = OpenAgainst(
        [](Peer& peer) {
            ServeSetUp(peer, 9600);
            peer.WaitForClose(10s);
        },
        5000ms);
    EXPECT_EQ(failure.status, VI_ERROR_IO);
    EXPECT_EQ(failure.detail, "The server at URL (QV5318_ASRL1) does not set its line to 115200 "
                              "baud 8N1: pick a rate it allows. (It reported 9600 baud, 8 data "
                              "bits, no parity, 1 stop bit.)");
}

TEST(Rfc2217, AServerThatHangsUpDuringTheSetUpSaysWhatItSaid) {
    const SetUpFailure failure = OpenAgainst(
        [](Peer& peer) {
            peer.Send(Bytes({IAC, WILL, 3, IAC, DO, 44}) + "Port already in use\r\n");
            peer.Close();
            peer.WaitForClose(10s);
        },
        5000ms);
    EXPECT_EQ(failure.status, VI_ERROR_CONN_LOST);
    EXPECT_EQ(failure.detail, "The server at URL (QV5318_ASRL1) closed the connection during the "
                              "line's set-up: another client may hold it; close that one. (It "
                              "said \"Port already in use\".)");
}

TEST(Rfc2217, TheRateAnswerIsAwaitedEvenWhenOtherAnswersComeFirst) {
    LoopbackServer server;
    std::thread serving([&] {
        auto peer = server.Accept(5s);
        ASSERT_TRUE(peer);
        ASSERT_TRUE(peer->WaitFor(Bytes({IAC, WILL, 44}), 5s));
        peer->Send(Bytes({IAC, DO, 44}));
        ASSERT_TRUE(peer->WaitFor(kSetStopSize1, 5s));
        // The answers in another order, one at a time, the rate last.
        peer->Send(ServerSays(4, {1}));
        peer->Send(ServerSays(3, {1}));
        peer->Send(ServerSays(2, {8}));
        peer->Send(ServerSays(1, {0, 0, 0x25, 0x80}));
        peer->WaitForClose(10s);
    });
    qv5318::NetworkOpen opened = NetworkTransport::Open(
        NetworkPort(LineKind::Rfc2217, "127.0.0.1", server.Port(), 9600), 5000ms);
    EXPECT_EQ(opened.status, VI_SUCCESS) << opened.detail;
    opened.transport.reset();
    serving.join();
}

} // namespace
