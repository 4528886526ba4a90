// The driver library against the simulated instrument, called exactly as Pyrova calls it.
#include "PyrovaCalls.h"
#include "ScanLines.h"
#include "SimulatorProcess.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace pyrova_calls;
using sim_harness::Asrl1;
using sim_harness::SimulatorProcess;

namespace {

// True temperatures of Pyrova's ten channels, held steady and free of noise.
const std::map<int, double> kTemperatures = {{101, 22.41}, {102, 23.05}, {103, 19.8}, {104, 31.5},
                                             {105, 24.0},  {106, 0.25},  {107, 64.8}, {108, 150.0},
                                             {109, -40.0}, {110, 23.77}};

// Noise and drift are switched off so that a reading can be held to the set value itself. Each
// channel adds one flag pair, so the first entry becomes "--temperature" "101=22.41".
std::vector<std::string> ExactScenario() {
    std::vector<std::string> flags{"--noise", "0", "--drift", "0"};
    for (const auto& [channel, celsius] : kTemperatures) {
        std::ostringstream value;
        value << channel << '=' << celsius;
        flags.insert(flags.end(), {"--temperature", value.str()});
    }
    return flags;
}

} // namespace

TEST(PyrovaScanTest, TheFixedScanReadsTheTrueTemperatures) {
    SimulatorProcess sim(ExactScenario(), Asrl1::PointAtLink);
    ViSession session = VI_NULL;
    ASSERT_EQ(Initialize(&session), VI_SUCCESS) << Message(session, 0) << sim.Transcript();
    for (const StepStatus& step : SetupScan(session)) {
        EXPECT_EQ(step.status, VI_SUCCESS)
            << "step " << step.step << ": " << Message(session, step.status);
    }
    EXPECT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    // The array starts at -999.0, which is none of the set temperatures, so an element that still
    // holds it was not written by the fetch.
    std::vector<ViReal64> readings(kCapacity, -999.0);
    ViInt32 count = 0;
    const ViStatus fetched =
        QV5318_FetchMultiPoint(session, kFetchMs, kCapacity, readings.data(), &count);
    EXPECT_EQ(fetched, VI_SUCCESS) << Message(session, fetched);
    ASSERT_EQ(count, 10);
    // The map runs through its channels in ascending order, and the readings are expected in that
    // same order: readings[0] is held to channel 101 and readings[5] to channel 106.
    std::size_t i = 0;
    for (const auto& [channel, celsius] : kTemperatures) {
        EXPECT_NEAR(readings[i++], celsius, 0.06) << "channel " << channel;
    }
    for (std::size_t rest = 10; rest < readings.size(); ++rest) {
        ASSERT_EQ(readings[rest], -999.0) << "element " << rest << " was written";
    }
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);

    // What went over the line is the documented command sequence.
    EXPECT_TRUE(sim_harness::ReceivedThePyrovaScan(sim));
}

// Checks that closing a session frees the port for the next open, first in six bare open and close
// rounds, then after a session that was set up but never scanned.
TEST(PyrovaScanTest, RepeatedInitializeClosesAndReopensThePort) {
    SimulatorProcess sim(ExactScenario(), Asrl1::PointAtLink);
    for (int press = 0; press < 6; ++press) {
        ViSession session = VI_NULL;
        ASSERT_EQ(Initialize(&session), VI_SUCCESS) << "press " << press + 1;
        EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    }
    // As the dialog does it: the previous session closed right before the new open.
    ViSession previous = VI_NULL;
    ASSERT_EQ(Initialize(&previous), VI_SUCCESS);
    // The statuses of this setup are not looked at. It only leaves the old session with a
    // configured scan before it is closed.
    SetupScan(previous);
    QV5318_close(previous);
    ViSession session = VI_NULL;
    ASSERT_EQ(Initialize(&session), VI_SUCCESS);
    const FetchedScan scan = ScanExpectingSuccess(session);
    EXPECT_EQ(scan.count, 10);
    // Element 6 is the seventh channel in the map, 107, which is set to 64.8.
    EXPECT_NEAR(scan.readings[6], 64.8, 0.06);
    QV5318_close(session);
}

TEST(PyrovaScanTest, AShortArrayGetsNothingWrittenPastItsEnd) {
    SimulatorProcess sim(ExactScenario(), Asrl1::PointAtLink);
    ViSession session = VI_NULL;
    ASSERT_EQ(Initialize(&session), VI_SUCCESS);
    SetupScan(session);
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    constexpr ViInt32 kShort = 4;
    // The driver is told of 4 elements while the buffer holds 20, so a write past the end lands in
    // the 16 guard elements and shows up as a changed -777.0.
    std::vector<ViReal64> buffer(kShort + 16, -777.0);
    // Starting at -1 makes a count that the driver never sets differ from kShort.
    ViInt32 count = -1;
    const ViStatus status =
        QV5318_FetchMultiPoint(session, kFetchMs, kShort, buffer.data(), &count);
    // More readings than room is not an error: the array is filled with the first of them.
    EXPECT_EQ(status, VI_SUCCESS) << Message(session, status);
    ASSERT_EQ(count, kShort);
    for (ViInt32 i = 0; i < kShort; ++i) {
        // Element i belongs to the i-th map entry, so the four readings kept must be those of
        // channels 101 to 104.
        EXPECT_NEAR(buffer[static_cast<std::size_t>(i)],
                    std::next(kTemperatures.begin(), i)->second, 0.06)
            << "element " << i;
    }
    for (std::size_t guard = kShort; guard < buffer.size(); ++guard) {
        EXPECT_EQ(buffer[guard], -777.0) << "guard " << guard - kShort << " was overwritten";
    }
    QV5318_close(session);
}
