// The logger's setup is Setup Scan's sequence on its own channels and type: what reaches the
// instrument, and a step that fails ending the setup with that step named.
#include "LoggerFixtures.h"
#include "LoggerProcess.h"
#include "ScanLines.h"
#include "ScanSequence.h"
#include "SimulatorProcess.h"
#include "TempFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

using logger_test::Count;
using logger_test::PortOf;

using sim_harness::SimulatorProcess;

bool Received(const SimulatorProcess& sim, const std::string& line) {
    const std::vector<std::string> lines = sim_harness::ReceivedLines(sim.Transcript());
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& received) {
        return received.find(line) != std::string::npos;
    });
}

TEST(LoggerSetup, ItsChannelsTypeAndSampleCountReachTheInstrument) {
    test_files::TempFolder folder;
    SimulatorProcess sim({"--noise", "0"});
    const auto run = logger_test::RunLogger(
        {"--count", "1", "--channels", "101,103:104", "--type", "T"}, PortOf(sim, folder));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(sim.WaitForTranscript(";FETC?", std::chrono::seconds(5))) << sim.Transcript();
    EXPECT_TRUE(Received(sim, "TEMP:TC:TYPE T,(@101,103:104)")) << sim.Transcript();
    EXPECT_TRUE(Received(sim, "ROUT:SCAN (@101,103:104);:SAMP:COUN 3")) << sim.Transcript();
}

TEST(LoggerSetup, AStepThatFailsEndsTheRunWithThatStepNamed) {
    test_files::TempFolder folder;
    // The open takes two lines and the setup eight: the fifth line, a setup step's, meets a
    // hang-up.
    SimulatorProcess sim({"--hangup-after", "4"});
    const auto run = logger_test::RunLogger({"--count", "1"}, PortOf(sim, folder));
    EXPECT_EQ(run.status, 1) << run.err;
    std::set<std::string> steps;
    for (int step = 1; step <= scan_sequence::kSetupSteps; ++step) {
        steps.insert(scan_sequence::StepWhat(step, scan_sequence::ScanChoice{}));
    }
    const auto named = std::count_if(steps.begin(), steps.end(), [&](const std::string& what) {
        return run.err.find("setting up " + what + ": ") != std::string::npos;
    });
    EXPECT_EQ(named, 1) << run.err;
    EXPECT_EQ(run.err.find("opening "), std::string::npos) << "the open went through: " << run.err;
}

} // namespace
