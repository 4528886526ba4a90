// Pyrova's scan through Debian's ser2net relaying the simulated instrument's pseudo-terminal, raw
// and with RFC 2217, as a lab reaches an instrument on a small computer: the whole scan, the rate
// RFC 2217 sets seen on the far side, and the relay killed in the middle of a call.
#include "PyrovaCalls.h"
#include "ScanLines.h"
#include "Ser2netRelay.h"
#include "SimulatorProcess.h"

#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace network_test {
void PrintTo(Ser2netRelay::Mode mode, std::ostream* os) {
    *os << (mode == Ser2netRelay::Mode::Raw ? "raw" : "RFC 2217");
}
} // namespace network_test

namespace {

using namespace std::chrono_literals;
using namespace pyrova_calls;
using network_test::Ser2netRelay;
using sim_harness::Asrl1Is;
using sim_harness::ReceivedThePyrovaScan;
using sim_harness::SimulatorProcess;
using Mode = Ser2netRelay::Mode;

const std::vector<std::string> kExact = {"--noise",       "0",        "--drift",       "0",
                                         "--temperature", "101=22.5", "--temperature", "107=64.8"};

std::string ModeName(const testing::TestParamInfo<Mode>& mode) {
    return mode.param == Mode::Raw ? "Raw" : "Rfc2217";
}

class ThroughSer2net : public testing::TestWithParam<Mode> {};

TEST_P(ThroughSer2net, TheWholeScanRunsAsOnALocalPort) {
    SimulatorProcess sim(kExact);
    Ser2netRelay relay(GetParam(), sim.PtyPath());
    const Asrl1Is asrl1(relay.Url());
    ViSession session = VI_NULL;
    ASSERT_EQ(Initialize(&session), VI_SUCCESS)
        << Message(VI_NULL, 0) << sim.Transcript() << relay.Output();
    const FetchedScan scan = ScanExpectingSuccess(session);
    ASSERT_EQ(scan.count, 10);
    EXPECT_NEAR(scan.readings[0], 22.5, 0.06);
    EXPECT_NEAR(scan.readings[6], 64.8, 0.06);
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    // The relay passed exactly the driver's lines: no telnet byte reached the instrument.
    EXPECT_TRUE(ReceivedThePyrovaScan(sim));
}

// The relay dies while a fetch waits for a long scan: the fetch ends at once as a lost
// connection, and once the relay is back, a new Initialize Device works.
TEST_P(ThroughSer2net, ARelayKilledMidCallIsALostConnectionUntilItIsBack) {
    SimulatorProcess sim(kExact);
    Ser2netRelay relay(GetParam(), sim.PtyPath());
    const Asrl1Is asrl1(relay.Url());
    ViSession session = VI_NULL;
    ASSERT_EQ(Initialize(&session), VI_SUCCESS) << Message(VI_NULL, 0) << relay.Output();
    for (const StepStatus& step : SetupScan(session)) {
        ASSERT_EQ(step.status, VI_SUCCESS) << step.step;
    }
    // A scan that waits 30 s for its trigger.
    ASSERT_EQ(QV5318_ConfigureTrigger(session, QV5318_VAL_IMMEDIATE, 30.0), VI_SUCCESS);
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    std::promise<ViStatus> fetched;
    std::thread fetch([&] {
        std::vector<ViReal64> readings(kCapacity);
        ViInt32 count = 0;
        fetched.set_value(
            QV5318_FetchMultiPoint(session, 60000, kCapacity, readings.data(), &count));
    });
    ASSERT_TRUE(sim.WaitForTranscript(";FETC?;", 10s)) << sim.Transcript();
    const auto killed = std::chrono::steady_clock::now();
    relay.Kill();
    auto outcome = fetched.get_future();
    ASSERT_EQ(outcome.wait_for(20s), std::future_status::ready) << "the fetch still waits";
    fetch.join();
    const ViStatus status = outcome.get();
    EXPECT_EQ(status, VI_ERROR_CONN_LOST) << Message(session, status);
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 20s);
    EXPECT_NE(Message(session, status)
                  .find(relay.Url() + " hung up while waiting for the reply "
                                      "to \"FETC?;*ESR?\""),
              std::string::npos)
        << Message(session, status);
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);

    // The instrument drops the scan's owed reply, as after a device clear; the relay comes back
    // on the same port, and the dialog's next Initialize Device finds it.
    ASSERT_TRUE(sim.ClearFaults());
    relay.Restart();
    ASSERT_EQ(Initialize(&session), VI_SUCCESS)
        << Message(VI_NULL, 0) << sim.Transcript() << relay.Output();
    const FetchedScan scan = ScanExpectingSuccess(session);
    EXPECT_EQ(scan.count, 10);
    QV5318_close(session);
}

INSTANTIATE_TEST_SUITE_P(Modes, ThroughSer2net, testing::Values(Mode::Raw, Mode::Rfc2217),
                         ModeName);

speed_t SpeedOf(const std::string& pty) {
    const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios settings{};
    const bool read = fd >= 0 && ::tcgetattr(fd, &settings) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return read ? cfgetospeed(&settings) : B0;
}

// With RFC 2217 the port's rate is the line's: the far side of the relay runs at it while the
// session lasts, whatever ser2net was told to start with.
TEST(Ser2netRfc2217, TheFarSideRunsAtTheRateThePortNames) {
    SimulatorProcess sim(kExact);
    Ser2netRelay relay(Mode::Rfc2217, sim.PtyPath(), 9600);
    for (const auto& [baud, speed] : {std::pair{115200, B115200}, std::pair{19200, B19200}}) {
        const Asrl1Is asrl1(relay.Url() + "," + std::to_string(baud));
        ViSession session = VI_NULL;
        ASSERT_EQ(Initialize(&session), VI_SUCCESS) << Message(VI_NULL, 0) << relay.Output();
        EXPECT_EQ(SpeedOf(sim.PtyPath()), speed) << baud;
        const FetchedScan scan = ScanExpectingSuccess(session);
        EXPECT_EQ(scan.count, 10);
        EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    }
}

// A raw relay sets nothing: the rate in the value only times the replies.
TEST(Ser2netRaw, TheFarSideKeepsTheRelaysOwnRate) {
    SimulatorProcess sim(kExact);
    Ser2netRelay relay(Mode::Raw, sim.PtyPath(), 9600);
    const Asrl1Is asrl1(relay.Url() + ",115200");
    ViSession session = VI_NULL;
    ASSERT_EQ(Initialize(&session), VI_SUCCESS) << Message(VI_NULL, 0) << relay.Output();
    EXPECT_EQ(SpeedOf(sim.PtyPath()), B9600);
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
}

} // namespace
