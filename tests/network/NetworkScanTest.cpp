// Pyrova's scan through the real driver library over the network, to the simulated instrument's
// TCP port (qv5318-sim --listen): the documented lines, the cache, getting back in step, a
// program's own TCPIP socket resource, and Simulate=1, which contacts nothing.
#include "DocumentedLines.h"
#include "LoopbackServer.h"
#include "PyrovaCalls.h"
#include "ScanLines.h"
#include "SimulatorProcess.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using namespace std::chrono_literals;
using namespace pyrova_calls;
using protocol_doc::SameLines;
using sim_harness::Asrl1Is;
using sim_harness::ReceivedLines;
using sim_harness::ReceivedThePyrovaScan;
using sim_harness::SimulatorProcess;

// Without noise and drift the two fixed temperatures can be compared with the readings: channel
// 101 is readings[0] and channel 107 is readings[6].
const std::vector<std::string> kExact = {"--noise",       "0",        "--drift",       "0",
                                         "--temperature", "101=22.5", "--temperature", "107=64.8"};

// Takes the flags by value, so kExact itself stays unchanged. Port 0 leaves the choice to the
// system, which is why the tests ask the simulator for its address afterwards.
std::vector<std::string> WithListen(std::vector<std::string> flags) {
    flags.insert(flags.end(), {"--listen", "0"});
    return flags;
}

TEST(NetworkScan, TheFixedScanOverTcpSendsTheDocumentedLinesAndTheCacheHolds) {
    for (const int baud : {9600, 115200}) {
        std::vector<std::string> flags = WithListen(kExact);
        flags.insert(flags.end(), {"--baud", std::to_string(baud)});
        SimulatorProcess sim(flags);
        const Asrl1Is asrl1(sim.SocketUrl() + "," + std::to_string(baud));
        ViSession session = VI_NULL;
        ASSERT_EQ(Initialize(&session), VI_SUCCESS) << Message(VI_NULL, 0) << sim.Transcript();
        const FetchedScan scan = ScanExpectingSuccess(session);
        ASSERT_EQ(scan.count, 10);
        EXPECT_NEAR(scan.readings[0], 22.5, 0.06);
        EXPECT_NEAR(scan.readings[6], 64.8, 0.06);
        EXPECT_TRUE(ReceivedThePyrovaScan(sim));
        // Setup Scan again: only the two trigger delays, since the instrument holds the rest.
        const std::size_t before = ReceivedLines(sim.Transcript()).size();
        for (const StepStatus& step : SetupScan(session)) {
            EXPECT_EQ(step.status, VI_SUCCESS) << step.step;
        }
        ASSERT_TRUE(sim.WaitForTranscript(";TRIG:DEL 0;*ESR?;*ESE?", 5s));
        const std::vector<std::string> after = ReceivedLines(sim.Transcript());
        std::vector<std::string> commands; // each line without its check value
        for (auto line = after.begin() + static_cast<std::ptrdiff_t>(before); line != after.end();
             ++line) {
            commands.push_back(
                std::regex_replace(*line, std::regex(R"(^\*ESE \d+;|;\*ESE\?$)"), ""));
        }
        EXPECT_EQ(commands, (std::vector<std::string>{"TRIG:DEL 0.1;*ESR?", "TRIG:DEL 0;*ESR?"}));
        EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    }
}

TEST(NetworkScan, AnOpenThatTimedOutGetsBackInStepOnTheNextOne) {
    SimulatorProcess sim(WithListen({"--silent"}));
    const Asrl1Is asrl1(sim.SocketUrl());
    ViSession session = VI_NULL;
    char name[] = "ASRL1::INSTR";
    ASSERT_EQ(QV5318_InitWithOptions(name, VI_TRUE, VI_TRUE, "DriverSetup=Timeout=200", &session),
              VI_ERROR_TMO);
    ASSERT_TRUE(sim.WaitForTranscript(";*IDN?;*ESE?;*ESE ", 5s));
    ASSERT_TRUE(sim.ClearFaults());
    // The earlier session ended out of step: the open's first line, as a fresh open's, carries
    // a marker's three check values, so whatever the earlier one left is dropped before it.
    ASSERT_EQ(Initialize(&session), VI_SUCCESS) << Message(VI_NULL, 0) << sim.Transcript();
    ASSERT_TRUE(sim.WaitForTranscript(";*CLS;*RST;*OPC?;*ESR?;*ESE?", 5s));
    const std::string transcript = sim.Transcript();
    const std::size_t cleared = transcript.find("# faults cleared");
    const std::size_t first = transcript.find("> ", cleared);
    const std::string line = transcript.substr(first, transcript.find('\n', first) - first);
    EXPECT_TRUE(
        std::regex_match(line, std::regex(R"(> \*ESE \d+;\*IDN\?;\*ESE\?(;\*ESE \d+;\*ESE\?){2})")))
        << transcript;
    const FetchedScan scan = ScanExpectingSuccess(session);
    EXPECT_EQ(scan.count, 10);
    QV5318_close(session);
}

TEST(NetworkScan, AProgramMayOpenTheSocketByItsTcpipName) {
    SimulatorProcess sim(WithListen(kExact));
    const std::string port = sim.SocketUrl().substr(sim.SocketUrl().rfind(':') + 1);
    std::string name = "TCPIP0::127.0.0.1::" + port + "::SOCKET";
    ViSession session = VI_NULL;
    ASSERT_EQ(QV5318_InitWithOptions(name.data(), VI_TRUE, VI_TRUE,
                                     "Simulate=0,RangeCheck=1,QueryInstrStatus=1,Cache=1",
                                     &session),
              VI_SUCCESS)
        << Message(VI_NULL, 0) << sim.Transcript();
    const FetchedScan scan = ScanExpectingSuccess(session);
    EXPECT_EQ(scan.count, 10);
    EXPECT_NEAR(scan.readings[6], 64.8, 0.06);
    QV5318_close(session);
}

TEST(NetworkScan, SimulateContactsNothing) {
    network_test::LoopbackServer listening; // would see a connection if one were made
    const Asrl1Is asrl1("socket://127.0.0.1:" + std::to_string(listening.Port()));
    ViSession session = VI_NULL;
    char name[] = "ASRL1::INSTR";
    ASSERT_EQ(
        QV5318_InitWithOptions(name, VI_TRUE, VI_TRUE, "Simulate=1,QueryInstrStatus=1", &session),
        VI_SUCCESS);
    const FetchedScan scan = ScanExpectingSuccess(session);
    EXPECT_EQ(scan.count, 10);
    QV5318_close(session);
    // The kernel queues a connection even before it is accepted, so a poll without waiting would
    // still find one made during the scan.
    EXPECT_EQ(listening.Accept(0ms), nullptr);
}

} // namespace
