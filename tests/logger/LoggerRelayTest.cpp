// qv5318-log through the seeded fault relay (tests/fault_relay): the driver's line to the
// simulated instrument passes a pseudo-terminal of the relay's, which plants one fault after
// another while the logger runs. Whatever the line does, the program ends well, its file holds
// only whole rows, every row that says ok carries the pinned readings and no others, every
// failed scan is a row with its reason, and the schedule goes on to the row count asked for.
//
//   PYROVA_LOGGER_RELAY_SEED=N  repeats a run (the default is new each time)
#include "FaultRelay.h"
#include "LogFormat.h"
#include "LoggerProcess.h"
#include "SimulatorProcess.h"
#include "TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using fault_relay::FaultKind;
using test_files::Lines;
using test_files::ReadText;

constexpr int kRows = 40;
constexpr double kTemperature101 = 50.0;
constexpr double kTemperature102 = -10.5;
// A fault is planted once this many rows have been written since the last one struck, so that
// reconnections end and scans pass between faults.
constexpr std::size_t kRowsBetweenFaults = 2;
constexpr double kHitChance = 0.3; // per line the armed fault could hit

// Every fault a driver can notice. Left out: a changed digit, an 8N1 frame no driver can tell
// from a good one (it would be a wrong number in an ok row by design).
constexpr FaultKind kFaults[] = {
    FaultKind::DropByte, FaultKind::DropLine,    FaultKind::DoubleLine, FaultKind::SplitPastTimeout,
    FaultKind::Delay,    FaultKind::StrayBefore, FaultKind::StrayAfter, FaultKind::DropCommandByte,
    FaultKind::Silence,  FaultKind::HangUp,
};

std::uint64_t SeedFromEnvironment() {
    const char* text = std::getenv("PYROVA_LOGGER_RELAY_SEED");
    if (text == nullptr || *text == '\0') {
        return std::random_device{}();
    }
    return std::strtoull(text, nullptr, 10);
}

TEST(LoggerProgram, SurvivesAFaultyLine) {
    const std::uint64_t seed = SeedFromEnvironment();
    std::cout << "relay seed " << seed << " (PYROVA_LOGGER_RELAY_SEED=" << seed
              << " repeats this run)" << std::endl;
    SCOPED_TRACE("PYROVA_LOGGER_RELAY_SEED=" + std::to_string(seed));

    test_files::TempFolder folder;
    sim_harness::SimulatorProcess sim({"--baud", "115200", "--noise", "0", "--drift", "0",
                                       "--temperature", "101=50", "--temperature", "102=-10.5"});
    // The relay's timeout is the driver's default reply timeout, which the logger keeps.
    fault_relay::FaultRelay relay(fault_relay::RelayConfig{sim.PtyPath(), 2000ms, seed});
    const std::string log = folder / "faulty.csv";
    const std::string errPath = folder / "err";
    const int err = ::open(errPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(err, 0);
    logger_test::LoggerProcess logger(
        {{"--channels", "101:102", "--interval", "100ms", "--count", std::to_string(kRows), "-o",
          log},
         {{"QV5318_ASRL1", relay.DevicePath() + ",115200"}, {"XDG_CONFIG_HOME", folder / "config"}},
         -1,
         err,
         std::nullopt});
    ::close(err);
    auto rowsIn = [&] {
        const auto lines = Lines(ReadText(log));
        return lines.empty() ? std::size_t{0} : lines.size() - 1;
    };

    // A failed first open ends the run (exit 1), so the faults begin after the first row.
    std::optional<int> status;
    const bool started = logger_test::WaitFor(
        [&] {
            status = logger.Wait(0ms);
            return status || rowsIn() >= 1;
        },
        30s);
    ASSERT_TRUE(started) << "no row within 30 s:\n" << ReadText(errPath);
    ASSERT_FALSE(status) << "the logger ended before the faults:\n" << ReadText(errPath);

    fault_relay::Random draw(seed ^ 0x10661ULL);
    std::size_t struck = 0;       // faults the relay has applied
    std::size_t rowsAtStrike = 0; // rows written when the last one struck
    const auto deadline = std::chrono::steady_clock::now() + 200s;
    while (!(status = logger.Wait(20ms)) && std::chrono::steady_clock::now() < deadline) {
        const std::size_t applied = relay.WithTruth(
            [](const fault_relay::GroundTruth& truth) { return truth.faults.size(); });
        const std::size_t rows = rowsIn();
        if (applied > struck) {
            struck = applied;
            rowsAtStrike = rows;
        }
        if (!relay.Armed() && rows >= rowsAtStrike + kRowsBetweenFaults) {
            relay.Arm(kFaults[draw.Below(std::size(kFaults))], kHitChance);
            rowsAtStrike = rows; // until it strikes, no other
        }
    }
    relay.Disarm();
    if (!status) {
        status = logger.Wait(20s);
    }
    const std::string said = ReadText(errPath);
    const std::string text = ReadText(log);
    const std::string relayLog = relay.LogFrom(0);
    std::map<std::string, int> planted;
    relay.WithTruth([&](const fault_relay::GroundTruth& truth) {
        for (const auto& fault : truth.faults) {
            ++planted[std::string(fault_relay::FaultName(fault.kind))];
        }
        for (const std::string& line : truth.unexplained) {
            ADD_FAILURE() << "the relay could not pair a line of the instrument's: " << line;
        }
        return 0;
    });
    std::cout << "faults planted:";
    for (const auto& [name, count] : planted) {
        std::cout << " " << name << " " << count << ";";
    }
    std::cout << std::endl;
    const std::string context = "\nthe log:\n" + text + "the logger said:\n" + said;

    ASSERT_EQ(status, 0) << "the logger did not end in 200 s, or failed" << context
                         << "relay log:\n"
                         << relayLog;
    EXPECT_GE(struck, 3u) << "too few faults to tell anything" << context;

    // Only whole rows, each with the header's columns.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the last row is cut off" << context;
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRows) + 1)
        << "the header and the count" << context;
    EXPECT_EQ(lines[0], "time,101 \u00B0C,102 \u00B0C,flags,status");
    std::optional<qvlog::SystemTime> previous;
    std::optional<std::vector<std::string>> firstReadings;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto row = qvlog::CsvFields(lines[i]);
        ASSERT_TRUE(row) << "row " << i << ": " << lines[i] << context;
        ASSERT_EQ(row->size(), 5u) << "row " << i << ": " << lines[i] << context;
        const std::string& rowStatus = (*row)[4];
        const auto time = qvlog::ParseUtcText((*row)[0]);
        ASSERT_TRUE(time) << lines[i];
        // The schedule goes on: every row a later slot than the one before.
        if (previous) {
            EXPECT_GT(*time, *previous) << "row " << i << context;
        }
        previous = time;
        if (rowStatus.starts_with(qvlog::kStatusOk)) {
            // No made-up numbers: without noise or drift every scan that succeeded reads the
            // same as the first, which came before any fault.
            const std::vector<std::string> readings{(*row)[1], (*row)[2], (*row)[3]};
            if (!firstReadings) {
                firstReadings = readings;
                ASSERT_FALSE(readings[0].empty() || readings[1].empty()) << lines[i];
                EXPECT_NEAR(std::stod(readings[0]), kTemperature101, 0.06) << lines[i];
                EXPECT_NEAR(std::stod(readings[1]), kTemperature102, 0.06) << lines[i];
                EXPECT_EQ(readings[2], "") << "no flags: " << lines[i];
            }
            EXPECT_EQ(readings, *firstReadings) << "row " << i << ": " << lines[i] << context;
        } else {
            // A failed scan: empty cells and its reason.
            const bool failed = rowStatus.starts_with(qvlog::kStatusFailed);
            const bool lost = rowStatus.starts_with(qvlog::kStatusLost);
            EXPECT_TRUE(failed || lost) << lines[i] << context;
            const std::size_t prefix =
                std::string_view(failed ? qvlog::kStatusFailed : qvlog::kStatusLost).size();
            EXPECT_GT(rowStatus.size(), prefix + 10) << "a message: " << lines[i];
            EXPECT_EQ((*row)[1], "") << lines[i] << context;
            EXPECT_EQ((*row)[2], "") << lines[i] << context;
            // The row after a lost connection says how long it was away.
            if (lost && i + 1 < lines.size()) {
                EXPECT_NE(lines[i + 1].find("reconnected after"), std::string::npos)
                    << lines[i + 1] << context;
            }
        }
    }
    if (HasFailure()) {
        std::cout << "relay log:\n" << relayLog << std::endl;
    }
}

} // namespace
