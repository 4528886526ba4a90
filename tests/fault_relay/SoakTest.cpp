// The soak: Pyrova's Setup Scan and Start Scan, a few hundred times at 115200 baud, through the
// real driver library and a seeded fault relay to the simulated instrument, one planted fault in
// each cycle. Several lines run side by side (one simulator, relay and session each), so a few
// hundred cycles fit in about a minute. It fails when
//  - any call returns success with another command's reply or another scan's readings, or
//    readings the instrument did not send (SoakChecks.h; a digit or byte changed in a status
//    field and a command turned into another valid one are counted apart, since no driver can
//    see them; in readings they must never pass);
//  - any call takes longer than its bound (SoakLine.h, CallBound);
//  - once the faults stop, the next Initialize Device, Setup Scan and Start Scan do not all
//    succeed with the scan's ten readings.
// It prints the seed first and counts per fault and per status at the end.
//
//   PYROVA_SOAK_SEED=N     repeats a run (the default is new each time)
//   PYROVA_SOAK_CYCLES=N   cycles in all (default 240), shared among the lines
//   PYROVA_SOAK_LINES=N    lines side by side (default 6)
//   PYROVA_SOAK_FAULTS=ID,...  only these faults (FaultId: drop-byte, drop-line, double, split,
//                          delay, stray-before, stray-after, drop-command-byte, silence, hang-up,
//                          digit, bit-flip, insert-byte, command-head); the default is every one
//
// A long run by hand: PYROVA_SOAK_CYCLES=2000 PYROVA_SOAK_LINES=8 build/tests/soak_tests
// --gtest_filter='soak.*' (scripts/bench runs that as its last step).
#include "FaultRelay.h"
#include "SimulatorProcess.h"
#include "SoakLine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

using namespace fault_relay;

namespace {

constexpr int kDefaultCycles = 240;
constexpr int kDefaultLines = 6;
constexpr std::size_t kDetailedFindings = 3;

std::uint64_t NumberFromEnvironment(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0') {
        ADD_FAILURE() << name << "=" << text << " is not a whole number";
        return fallback;
    }
    return value;
}

// PYROVA_SOAK_FAULTS, or every fault.
std::vector<FaultKind> FaultsFromEnvironment() {
    const char* text = std::getenv("PYROVA_SOAK_FAULTS");
    if (text == nullptr || *text == '\0') {
        return {kFaultKinds.begin(), kFaultKinds.end()};
    }
    std::vector<FaultKind> faults;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::string_view id = rest.substr(0, rest.find(','));
        rest.remove_prefix(std::min(rest.size(), id.size() + 1));
        const auto kind = std::find_if(kFaultKinds.begin(), kFaultKinds.end(),
                                       [&](FaultKind k) { return FaultId(k) == id; });
        if (kind == kFaultKinds.end()) {
            ADD_FAILURE() << "PYROVA_SOAK_FAULTS names no fault \"" << id << "\"";
        } else {
            faults.push_back(*kind);
        }
    }
    if (faults.empty()) {
        return {kFaultKinds.begin(), kFaultKinds.end()};
    }
    return faults;
}

std::string Table(const std::vector<LineReport>& reports) {
    std::map<std::string, OutcomeCounts> perFault;
    std::map<std::string, int> perStatus;
    std::map<std::string, std::pair<long, long>> longest;
    int calls = 0;
    int cycles = 0;
    for (const LineReport& report : reports) {
        calls += report.calls;
        cycles += report.cycles;
        for (const auto& [name, counts] : report.perFault) {
            OutcomeCounts& sum = perFault[name];
            sum.applied += counts.applied;
            sum.calls += counts.calls;
            sum.succeeded += counts.succeeded;
            sum.failed += counts.failed;
            sum.wrong += counts.wrong;
            sum.faultsWithWrong += counts.faultsWithWrong;
            sum.undetectable += counts.undetectable;
            sum.overBound += counts.overBound;
        }
        for (const auto& [name, count] : report.perStatus) {
            perStatus[name] += count;
        }
        for (const auto& [name, took] : report.longest) {
            if (took.first >= longest[name].first) {
                longest[name] = took;
            }
        }
    }
    std::ostringstream text;
    text << cycles << " cycles, " << calls << " calls on " << reports.size() << " lines\n";
    char row[160];
    std::snprintf(row, sizeof row, "%-30s %7s %6s %9s %6s %6s %8s %6s %10s\n",
                  "calls after the fault", "planted", "calls", "succeeded", "failed", "WRONG",
                  "(faults)", "apart", "over-bound");
    text << row;
    std::vector<std::string> names{"no fault yet"};
    for (const FaultKind kind : kFaultKinds) {
        names.emplace_back(FaultName(kind));
    }
    for (const std::string& name : names) {
        const OutcomeCounts& c = perFault[name];
        std::snprintf(row, sizeof row, "%-30s %7d %6d %9d %6d %6d %8d %6d %10d\n", name.c_str(),
                      c.applied, c.calls, c.succeeded, c.failed, c.wrong, c.faultsWithWrong,
                      c.undetectable, c.overBound);
        text << row;
    }
    text << "longest calls (ms, and their bound):";
    for (const auto& [name, took] : longest) {
        text << " " << name << " " << took.first << " of " << took.second << ";";
    }
    text << "\n";
    text << "statuses:";
    for (const auto& [name, count] : perStatus) {
        text << " " << name << " " << count << ";";
    }
    text << "\n";
    return text.str();
}

} // namespace

TEST(soak, SetupAndStartCyclesOverAFaultyLine) {
    const std::uint64_t seed = NumberFromEnvironment("PYROVA_SOAK_SEED", std::random_device{}());
    const int lines = static_cast<int>(
        std::max<std::uint64_t>(1, NumberFromEnvironment("PYROVA_SOAK_LINES", kDefaultLines)));
    const int cycles =
        static_cast<int>(NumberFromEnvironment("PYROVA_SOAK_CYCLES", kDefaultCycles));
    const std::vector<FaultKind> faults = FaultsFromEnvironment();
    std::cout << "soak seed " << seed << " (PYROVA_SOAK_SEED=" << seed << " repeats this run), "
              << cycles << " cycles on " << lines << " lines, faults:";
    for (const FaultKind kind : faults) {
        std::cout << " " << FaultId(kind);
    }
    std::cout << std::endl;

    // A private, empty configuration folder keeps the tester's own ports.conf out of the test.
    sim_harness::SavedVariables variables;
    std::string config = (std::filesystem::temp_directory_path() / "qv5318-soak-XXXXXX").string();
    ASSERT_NE(::mkdtemp(config.data()), nullptr);
    variables.Set("XDG_CONFIG_HOME", config);

    struct Line {
        SoakOptions options;
        std::unique_ptr<sim_harness::SimulatorProcess> simulator;
        std::unique_ptr<FaultRelay> relay;
        LineReport report;
    };
    std::vector<Line> soak(static_cast<std::size_t>(lines));
    Random seeds(seed);
    for (int i = 0; i < lines; ++i) {
        Line& line = soak[static_cast<std::size_t>(i)];
        line.options.seed = seeds.Next();
        line.options.faults = faults;
        line.options.cycles = cycles / lines + (i < cycles % lines ? 1 : 0);
        line.options.resource = "ASRL" + std::to_string(i + 1) + "::INSTR";
        // Readings vary from scan to scan, so a scan's readings are its own.
        line.simulator = std::make_unique<sim_harness::SimulatorProcess>(std::vector<std::string>{
            "--baud", "115200", "--seed", std::to_string(line.options.seed), "--noise", "0.5"});
        line.relay = std::make_unique<FaultRelay>(RelayConfig{
            line.simulator->PtyPath(), line.options.replyTimeout, line.options.seed ^ 0xFA017ULL});
        variables.Set("QV5318_ASRL" + std::to_string(i + 1), line.relay->DevicePath() + ",115200");
    }
    std::vector<std::thread> threads;
    for (Line& line : soak) {
        threads.emplace_back([&line] { line.report = RunSoakLine(*line.relay, line.options); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    std::vector<LineReport> reports;
    for (const Line& line : soak) {
        reports.push_back(line.report);
    }
    std::cout << Table(reports);
    std::size_t undetectable = 0;
    for (const LineReport& report : reports) {
        undetectable += report.undetectable.size();
    }
    std::cout << undetectable << " calls rested on a fault no driver can see (counted apart)\n";
    for (const LineReport& report : reports) {
        for (const std::string& entry : report.undetectable) {
            std::cout << "  " << entry << "\n";
        }
        std::cout << report.resource << " (seed " << report.seed << "): the faulted session "
                  << report.oldSession << "; in the next Initialize, Setup and Start, "
                  << report.finalCycle << "\n";
    }

    // One line for scripts/bench to read.
    std::size_t wrong = 0;
    std::size_t overBound = 0;
    int clean = 0;
    for (const LineReport& report : reports) {
        wrong += report.wrong.size();
        overBound += report.overBound.size();
        clean += report.finalCycleSucceeded ? 1 : 0;
    }
    std::cout << "RESULT soak seed=" << seed << " cycles=" << cycles << " wrong=" << wrong
              << " apart=" << undetectable << " over_bound=" << overBound << " clean=" << clean
              << "/" << reports.size() << std::endl;

    for (const LineReport& report : reports) {
        const std::string which = report.resource + " (seed " + std::to_string(seed) +
                                  ", line seed " + std::to_string(report.seed) + ")";
        for (const std::string& fault : report.harness) {
            ADD_FAILURE() << which << ": the soak itself failed: " << fault;
        }
        for (std::size_t i = 0; i < report.wrong.size(); ++i) {
            ADD_FAILURE() << "wrong success: " << report.wrong[i].summary
                          << (i < kDetailedFindings ? "\nrelay log:\n" + report.wrong[i].detail
                                                    : std::string());
        }
        for (std::size_t i = 0; i < report.overBound.size(); ++i) {
            ADD_FAILURE() << "call over its bound: " << report.overBound[i].summary
                          << (i < kDetailedFindings ? "\nrelay log:\n" + report.overBound[i].detail
                                                    : std::string());
        }
        EXPECT_TRUE(report.finalCycleSucceeded)
            << which << ": once the line was clean, Initialize Device, Setup Scan and Start Scan "
            << "did not all succeed: " << report.finalCycle;
    }
    if (HasFailure()) {
        std::cout << "PYROVA_SOAK_SEED=" << seed << " PYROVA_SOAK_CYCLES=" << cycles
                  << " PYROVA_SOAK_LINES=" << lines << " repeats this run" << std::endl;
    }
    soak.clear();
    variables.RestoreAll();
    std::filesystem::remove_all(config);
}
