// A program that opens "TCPIP0::HOST::PORT::SOCKET" itself: the driver connects there, and its
// failures read as a serial port's do.
#include "LoopbackServer.h"
#include "PtyPeer.h"
#include "QV5318.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using network_test::LoopbackServer;

std::string Message(ViSession session, ViStatus status) {
    std::array<ViChar, QV5318_ERROR_MESSAGE_SIZE> text{};
    QV5318_error_message(session, status, text.data());
    return text.data();
}

std::string SocketName(int port) {
    return "TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET";
}

TEST(SocketResource, OpensIdentifiesAndResetsTheInstrumentThere) {
    LoopbackServer server;
    std::thread instrument([&] {
        auto peer = server.Accept(5s);
        ASSERT_TRUE(peer);
        // Each line asks its check values back after its own fields.
        const std::optional<std::string> identify = peer->NextLine(5s);
        ASSERT_TRUE(identify);
        ASSERT_EQ(driver_test::CommandOf(*identify), "*IDN?");
        peer->Send(driver_test::ReplyTo(*identify, "QVLABS,QV5318,SIM005318,1.0.0"));
        const std::optional<std::string> reset = peer->NextLine(5s);
        ASSERT_TRUE(reset);
        ASSERT_EQ(driver_test::CommandOf(*reset), "*CLS;*RST;*OPC?;*ESR?");
        peer->Send(driver_test::ReplyTo(*reset, "1;0"));
        peer->WaitForClose(10s);
    });
    ViSession session = VI_NULL;
    std::string name = SocketName(server.Port());
    const ViStatus status =
        QV5318_InitWithOptions(name.data(), VI_TRUE, VI_TRUE, "QueryInstrStatus=1", &session);
    EXPECT_EQ(status, VI_SUCCESS) << Message(VI_NULL, status);
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    instrument.join();
}

TEST(SocketResource, ARefusedConnectionIsANamedMissingResource) {
    LoopbackServer closed(false);
    ViSession session = VI_NULL;
    std::string name = SocketName(closed.Port());
    const ViStatus status = QV5318_InitWithOptions(name.data(), VI_TRUE, VI_TRUE, "", &session);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(session, VI_NULL);
    EXPECT_EQ(Message(VI_NULL, status),
              "QV5318: The network line refused the connection. Check that its device server runs "
              "and serves that port. 127.0.0.1 refused the connection at " +
                  name + ".");
}

TEST(SocketResource, SimulateOpensNothing) {
    LoopbackServer closed(false); // a connection would be refused
    ViSession session = VI_NULL;
    std::string name = SocketName(closed.Port());
    EXPECT_EQ(QV5318_InitWithOptions(name.data(), VI_TRUE, VI_TRUE, "Simulate=1", &session),
              VI_SUCCESS);
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
}

TEST(SocketResource, AnotherTcpipFormIsABadResourceNameSayingWhatIsTaken) {
    ViSession session = VI_NULL;
    char name[] = "TCPIP0::192.168.1.20::inst0::INSTR";
    const ViStatus status = QV5318_InitWithOptions(name, VI_TRUE, VI_TRUE, "", &session);
    EXPECT_EQ(status, VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(Message(VI_NULL, status),
              "QV5318: The resource name is not one the driver opens. Correct it: "
              "\"TCPIP0::192.168.1.20::inst0::INSTR\" is not a raw socket; this driver opens "
              "TCPIP0::HOST::PORT::SOCKET only.");
}

} // namespace
