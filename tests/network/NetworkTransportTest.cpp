// The raw network transport (socket://) against servers on the loopback interface, and every way
// a connection can fail before or during a session: each gives its status and its words within
// the time allowed, and nothing but the named addresses is contacted.
#include "NetworkTransport.h"

#include "LoopbackServer.h"
#include "NetworkFixture.h"
#include "PortOpen.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <netdb.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace network_test;
using qv5318::Deadline;
using qv5318::IoError;
using qv5318::LineKind;
using qv5318::NetworkTransport;

qv5318::PortConfig RawPort(int port) {
    return NetworkPort(LineKind::RawSocket, "127.0.0.1", port);
}

std::unique_ptr<NetworkTransport> Connect(const qv5318::PortConfig& port) {
    qv5318::NetworkOpen opened = NetworkTransport::Open(port, 2000ms);
    EXPECT_EQ(opened.status, VI_SUCCESS) << opened.detail;
    return std::move(opened.transport);
}

TEST(RawSocket, CarriesLinesBothWaysByteForByte) {
    LoopbackServer server;
    auto transport = Connect(RawPort(server.Port()));
    ASSERT_TRUE(transport);
    const auto peer = server.Accept(2s);
    ASSERT_TRUE(peer);
    EXPECT_EQ(transport->Name(), "socket://127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(transport->Baud(), 9600); // it only times the replies
    // A raw line passes every byte, 255 included, and adds nothing.
    ASSERT_TRUE(transport->Write("*IDN?\xFF\n", Deadline::After(2s)).Ok());
    ASSERT_TRUE(peer->WaitFor("*IDN?\xFF\n", 2s));
    EXPECT_EQ(peer->Received(), "*IDN?\xFF\n");
    peer->Send("QVLABS,QV5318,");
    peer->Send("SIM005318,1.0.0\r\nnext\xFF\n");
    std::string line;
    ASSERT_TRUE(transport->ReadLine(line, Deadline::After(2s)).Ok());
    EXPECT_EQ(line, "QVLABS,QV5318,SIM005318,1.0.0");
    ASSERT_TRUE(transport->ReadLine(line, Deadline::After(2s)).Ok());
    EXPECT_EQ(line, "next\xFF");
}

TEST(RawSocket, DiscardInputDropsWhatCameBeforeTheCommand) {
    LoopbackServer server;
    auto transport = Connect(RawPort(server.Port()));
    const auto peer = server.Accept(2s);
    ASSERT_TRUE(transport && peer);
    peer->Send("stale reply\nand half a");
    std::string line;
    ASSERT_TRUE(transport->ReadLine(line, Deadline::After(2s)).Ok());
    ASSERT_EQ(line, "stale reply");
    // Wait for the half line to be in the transport's hands.
    const auto start = std::chrono::steady_clock::now();
    while (transport->ReadLine(line, Deadline::After(20ms)).partial != "and half a") {
        ASSERT_LT(MsSince(start), 10000.0) << "the half line never came";
    }
    transport->DiscardInput();
    peer->Send("fresh\n");
    ASSERT_TRUE(transport->ReadLine(line, Deadline::After(2s)).Ok());
    EXPECT_EQ(line, "fresh");
}

TEST(RawSocket, TimesOutAtTheDeadlineWithWhatHadCome) {
    LoopbackServer server;
    auto transport = Connect(RawPort(server.Port()));
    const auto peer = server.Accept(2s);
    ASSERT_TRUE(transport && peer);
    peer->Send("+2.3E+01,+2.4");
    std::string line;
    const auto start = std::chrono::steady_clock::now();
    const qv5318::IoResult result = transport->ReadLine(line, Deadline::After(200ms));
    EXPECT_EQ(result.error, IoError::Timeout);
    EXPECT_EQ(result.partial, "+2.3E+01,+2.4");
    EXPECT_GE(MsSince(start), 199.0);
    EXPECT_LT(MsSince(start), 5000.0); // a guard against a hang, not a speed target
}

// A closed connection and a reset one are both a lost line, as a hang-up is on a local port,
// and they end the wait at once: long before its deadline.
TEST(RawSocket, AClosedOrResetConnectionIsAHangUpAtOnce) {
    for (const bool reset : {false, true}) {
        LoopbackServer server;
        auto transport = Connect(RawPort(server.Port()));
        auto peer = server.Accept(2s);
        ASSERT_TRUE(transport && peer);
        ASSERT_TRUE(transport->Write("FETC?\n", Deadline::After(2s)).Ok());
        ASSERT_TRUE(peer->WaitFor("FETC?\n", 2s));
        peer->Send("+2.3E+01,");
        std::promise<qv5318::IoResult> read;
        std::thread reader([&] {
            std::string line;
            read.set_value(transport->ReadLine(line, Deadline::After(60s)));
        });
        // The half reply is in when the connection goes.
        if (reset) {
            peer->Reset();
        } else {
            peer->Close();
        }
        const auto start = std::chrono::steady_clock::now();
        auto outcome = read.get_future();
        ASSERT_EQ(outcome.wait_for(30s), std::future_status::ready) << reset;
        reader.join();
        const qv5318::IoResult result = outcome.get();
        EXPECT_EQ(result.error, IoError::HangUp) << reset;
        EXPECT_LT(MsSince(start), 30000.0);
        if (!reset) {
            EXPECT_EQ(result.partial, "+2.3E+01,");
        }
        // And so is every write and read after it.
        std::string line;
        EXPECT_EQ(transport->ReadLine(line, Deadline::After(2s)).error, IoError::HangUp);
        const auto write = transport->Write("*IDN?\n", Deadline::After(2s));
        EXPECT_TRUE(write.error == IoError::HangUp || write.Ok()) << reset;
    }
}

TEST(RawSocket, InterruptWakesAWaitingRead) {
    LoopbackServer server;
    auto transport = Connect(RawPort(server.Port()));
    const auto peer = server.Accept(2s);
    ASSERT_TRUE(transport && peer);
    std::promise<qv5318::IoResult> read;
    std::thread reader([&] {
        std::string line;
        read.set_value(transport->ReadLine(line, Deadline::Never()));
    });
    transport->Interrupt();
    auto outcome = read.get_future();
    ASSERT_EQ(outcome.wait_for(30s), std::future_status::ready);
    reader.join();
    EXPECT_EQ(outcome.get().error, IoError::Interrupted);
}

struct OpenFailure {
    ViStatus status;
    std::string detail;
    double ms;
};

OpenFailure OpenExpectingFailure(const qv5318::PortConfig& port, std::chrono::milliseconds wait) {
    const auto start = std::chrono::steady_clock::now();
    const qv5318::LineOpen opened = qv5318::OpenLine(port, wait);
    EXPECT_FALSE(opened.transport);
    return OpenFailure{opened.status, opened.detail, MsSince(start)};
}

TEST(NetworkOpen, NobodyListeningIsRefusedAtOnce) {
    // Bound, not listening: the port is held, so nobody else can serve it meanwhile.
    LoopbackServer closed(false);
    const OpenFailure failure = OpenExpectingFailure(RawPort(closed.Port()), 2000ms);
    EXPECT_EQ(failure.status, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(failure.detail, "The network line refused the connection. Check that its device "
                              "server runs and serves that port. 127.0.0.1 refused the connection "
                              "at socket://127.0.0.1:" +
                                  std::to_string(closed.Port()) + " (QV5318_ASRL1).");
}

TEST(NetworkOpen, AConnectThatHangsEndsAtTheDeadline) {
    FullBacklogServer hanging;
    const OpenFailure failure = OpenExpectingFailure(RawPort(hanging.Port()), 300ms);
    EXPECT_EQ(failure.status, VI_ERROR_TMO) << failure.detail;
    EXPECT_EQ(failure.detail.rfind("No connection to socket://127.0.0.1:", 0), 0u)
        << failure.detail;
    EXPECT_NE(failure.detail.find("within 300 ms: check that the server is on"), std::string::npos)
        << failure.detail;
    EXPECT_GE(failure.ms, 299.0);
    EXPECT_LT(failure.ms, 5000.0);
}

qv5318::LookupAnswer Answer(int code) {
    qv5318::LookupAnswer answer;
    answer.code = code;
    return answer;
}

TEST(NetworkOpen, AnUnknownHostOrASilentNameServiceSaysSo) {
    struct Case {
        int code;
        ViStatus status;
        std::string start;
    };
    for (const Case& c : {Case{EAI_NONAME, VI_ERROR_RSRC_NFOUND,
                               "The host \"lab-pi\" of socket://lab-pi:4001 (QV5318_ASRL1) is not "
                               "known: check its spelling, or write its IP address."},
                          Case{EAI_AGAIN, VI_ERROR_RSRC_NFOUND,
                               "The name service did not answer for \"lab-pi\" of "
                               "socket://lab-pi:4001 (QV5318_ASRL1): check the network"},
                          Case{EAI_FAIL, VI_ERROR_IO, "Looking up \"lab-pi\" of"}}) {
        const ResolverOverride resolver([&c](const std::string&, int) { return Answer(c.code); });
        const OpenFailure failure =
            OpenExpectingFailure(NetworkPort(LineKind::RawSocket, "lab-pi", 4001), 2000ms);
        EXPECT_EQ(failure.status, c.status) << failure.detail;
        EXPECT_EQ(failure.detail.rfind(c.start, 0), 0u) << failure.detail;
    }
}

TEST(NetworkOpen, ALookupThatHangsEndsAtTheDeadline) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    {
        const ResolverOverride resolver([released](const std::string&, int) {
            released.wait(); // a name server that never answers
            return Answer(EAI_AGAIN);
        });
        const OpenFailure failure =
            OpenExpectingFailure(NetworkPort(LineKind::Rfc2217, "lab-pi", 4001), 300ms);
        EXPECT_EQ(failure.status, VI_ERROR_TMO);
        EXPECT_EQ(failure.detail, "Looking up \"lab-pi\" of rfc2217://lab-pi:4001 (QV5318_ASRL1) "
                                  "took over 300 ms: check the name service, or write the host's "
                                  "IP address.");
        EXPECT_GE(failure.ms, 299.0);
        EXPECT_LT(failure.ms, 5000.0);
    }
    release.set_value(); // the abandoned lookup ends by itself
}

qv5318::SocketAddress Loopback4(int port, const char* address = "127.0.0.1") {
    const qv5318::LookupAnswer answer = qv5318::SystemResolver(address, port);
    EXPECT_EQ(answer.code, 0);
    return answer.addresses.at(0);
}

TEST(NetworkOpen, TriesEachAddressOfTheNameAndNoOther) {
    LoopbackServer closed(false);
    LoopbackServer open;
    // The name gives two addresses: the first refuses, the second serves.
    std::atomic<int> asked{0};
    const ResolverOverride resolver([&](const std::string& host, int port) {
        ++asked;
        EXPECT_EQ(host, "lab-pi");
        qv5318::LookupAnswer answer;
        answer.addresses = {Loopback4(closed.Port()), Loopback4(open.Port())};
        (void)port;
        return answer;
    });
    auto opened = qv5318::OpenLine(NetworkPort(LineKind::RawSocket, "lab-pi", open.Port()), 2s);
    ASSERT_EQ(opened.status, VI_SUCCESS) << opened.detail;
    EXPECT_TRUE(open.Accept(2s));
    EXPECT_EQ(asked.load(), 1);
}

TEST(NetworkOpen, ANameForNoSingleHostIsNotContacted) {
    const ResolverOverride resolver([](const std::string&, int port) {
        qv5318::LookupAnswer answer;
        answer.addresses = {Loopback4(port, "255.255.255.255"), Loopback4(port, "0.0.0.0"),
                            Loopback4(port, "224.0.0.1")};
        return answer;
    });
    const OpenFailure failure =
        OpenExpectingFailure(NetworkPort(LineKind::RawSocket, "everyone", 4001), 2000ms);
    EXPECT_EQ(failure.status, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(failure.detail,
              "socket://everyone:4001 (QV5318_ASRL1) names 255.255.255.255, which is no single "
              "host (a broadcast, multicast or unspecified address): write the server's own "
              "address.");
}

TEST(NetworkOpen, NumericAddressesNeedNoNameService) {
    LoopbackServer server;
    const ResolverOverride resolver([](const std::string&, int) {
        ADD_FAILURE() << "a numeric address went to the name service";
        return Answer(EAI_FAIL);
    });
    auto opened = qv5318::OpenLine(RawPort(server.Port()), 2s);
    EXPECT_EQ(opened.status, VI_SUCCESS) << opened.detail;
}

} // namespace
