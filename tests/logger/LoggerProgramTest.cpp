// qv5318-log as a program against the simulated instrument on a pseudo-terminal: the rows of
// pinned temperatures in CSV and JSON Lines, appending and refusal, the schedule's bound, a
// lost instrument replaced by another on the same alias, stop signals, outputs that fail, the
// progress line and the chart.
#include "LogFormat.h"
#include "LoggerFixtures.h"
#include "LoggerProcess.h"
#include "ShellCommand.h"
#include "SimulatorProcess.h"
#include "TempFolder.h"
#include "TerminalDevice.h"
#include "TrustedScratch.h"

#include <array>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using logger_test::Count;
using logger_test::kBench;
using logger_test::PortOf;

using namespace std::chrono_literals;
using logger_test::LoggerLaunch;
using logger_test::LoggerProcess;
using logger_test::WaitFor;
using sim_harness::SimulatorProcess;
using test_files::Lines;
using test_files::ReadText;

// Every line of a CSV log is a whole row: a line feed at the end, all its fields.
void ExpectWholeRows(const std::string& text, std::size_t fields) {
    // ASSERT in a helper returns from the helper alone; the calling test carries on with its next
    // line.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the last row is cut off";
    for (const std::string& line : Lines(text)) {
        // The number of fields is the channels plus three, for time, flags and status: 6 for three
        // channels, 43 for forty.
        const auto cells = qvlog::CsvFields(line);
        ASSERT_TRUE(cells) << line;
        EXPECT_EQ(cells->size(), fields) << line;
    }
}

std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    const auto lines = Lines(text);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        rows.push_back(qvlog::CsvFields(lines[i]).value_or(std::vector<std::string>{}));
    }
    return rows;
}

// What check_svg.py says of the chart at `svg`, given its expectations as shell words.
testing::AssertionResult ChartHolds(const std::string& svg, const std::string& expectations) {
    using test_files::ShellQuoted;
    const test_files::ShellRun run =
        test_files::RunShell(ShellQuoted(PYTHON3_EXECUTABLE) + " " + ShellQuoted(CHECK_SVG_SCRIPT) +
                             " " + ShellQuoted(svg) + " " + expectations + " 2>&1");
    if (run.status == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "check_svg.py: status " << run.status << "\n" << run.out;
}

double Reading(const std::string& cell) {
    // An empty cell becomes NAN, which is near no number, so a reading that should be there and is
    // not fails its EXPECT_NEAR.
    return cell.empty() ? NAN : std::stod(cell);
}

TEST(LoggerProgram, HelpVersionAndUsageFollowTheGnuConventions) {
    const auto help = logger_test::RunLogger({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: qv5318-log [OPTION]...")) << help.out;
    EXPECT_EQ(help.err, "");
    const auto version = logger_test::RunLogger({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out,
              std::string("qv5318-log (Pyrova) ") + PYROVA_VERSION + "\nLicense MIT.\n");
    // A usage error exits with 2 and leaves standard output empty, while failures at run time exit
    // with 1 in the tests below.
    const auto usage = logger_test::RunLogger({"--interval", "10"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err, "qv5318-log: option --interval: '10' has no unit: write 10s for seconds "
                         "(or 10ms, 10m, 10h)\nTry 'qv5318-log --help' for more information.\n");
    // Help that cannot be written is a failure.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    LoggerProcess process({{"--help"}, {}, full, -1, std::nullopt});
    EXPECT_EQ(process.Wait(10s), 1);
    ::close(full);
}

TEST(LoggerProgram, CsvRowsOfPinnedTemperaturesWithTheOpenChannelFlagged) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    const std::string log = folder / "night.csv";
    // A German locale for the program: its numbers still have a point.
    auto environment = PortOf(sim, folder);
    environment["LC_ALL"] = "de_DE.UTF-8";
    const auto run = logger_test::RunLogger(
        {"--channels", "101:103", "--interval", "100ms", "--count", "5", "-o", log}, environment);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << "no progress line off a terminal";
    const std::string text = ReadText(log);
    ExpectWholeRows(text, 6);
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "time,101 \u00B0C,102 \u00B0C,103 \u00B0C,flags,status");
    for (const auto& row : Rows(text)) {
        ASSERT_EQ(row.size(), 6u);
        EXPECT_TRUE(qvlog::ParseUtcText(row[0])) << row[0];
        EXPECT_EQ(row[0].size(), 24u) << "milliseconds: " << row[0];
        EXPECT_NEAR(Reading(row[1]), 50.0, 0.06);
        EXPECT_NEAR(Reading(row[2]), -10.5, 0.06);
        EXPECT_EQ(row[1].find(','), std::string::npos);
        EXPECT_EQ(row[3], "") << "an open thermocouple has no number";
        EXPECT_EQ(row[4], "103:over");
        // On a busy machine a scan may overrun its 100 ms slot, which its status then notes.
        EXPECT_TRUE(row[5].starts_with("ok")) << row[5];
    }
    // One open and one setup serve every scan; each scan is its own INIT.
    const std::string transcript = sim.Transcript();
    EXPECT_EQ(Count(transcript, ";*IDN?;"), 1u) << transcript;
    EXPECT_EQ(Count(transcript, "TC:TYPE"), 1u) << transcript;
    EXPECT_EQ(Count(transcript, ";INIT;"), 5u) << transcript;
}

TEST(LoggerProgram, JsonLinesCarryTheSameFields) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    // No -o is given, so the rows go to standard output. The channels are a list with a hole,
    // which makes five fields: time, 101, 103, flags and status.
    const auto run = logger_test::RunLogger(
        {"--channels", "101,103", "--interval", "100ms", "--count", "3", "--format", "jsonl"},
        PortOf(sim, folder));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    for (const std::string& line : lines) {
        const auto fields = qvlog::JsonObjectFields(line);
        ASSERT_TRUE(fields) << line;
        ASSERT_EQ(fields->size(), 5u);
        EXPECT_EQ((*fields)[0].key, "time");
        EXPECT_TRUE(qvlog::ParseUtcText((*fields)[0].value.text));
        EXPECT_EQ((*fields)[1].key, "101 \u00B0C");
        EXPECT_NEAR(std::stod((*fields)[1].value.text), 50.0, 0.06);
        EXPECT_EQ((*fields)[2].key, "103 \u00B0C");
        // The open channel keeps its key with a null value, where CSV has an empty cell; the
        // number of fields is therefore the same in each row.
        EXPECT_EQ((*fields)[2].value.kind, qvlog::JsonValue::Kind::Null);
        EXPECT_EQ((*fields)[3].value.text, "103:over");
        EXPECT_TRUE((*fields)[4].value.text.starts_with("ok")) << (*fields)[4].value.text;
    }
}

TEST(LoggerProgram, ASecondRunAppendsAndOtherColumnsAreRefused) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    const std::string log = folder / "night.csv";
    const std::vector<std::string> arguments{"--channels", "101:102", "--interval", "100ms",
                                             "--count",    "2",       "-o",         log};
    // Two runs of two scans with one header make five lines.
    for (int run = 0; run < 2; ++run) {
        const auto done = logger_test::RunLogger(arguments, PortOf(sim, folder));
        ASSERT_EQ(done.status, 0) << done.err;
    }
    const std::string text = ReadText(log);
    EXPECT_EQ(Lines(text).size(), 5u) << text;
    EXPECT_EQ(Count(text, "time,"), 1u) << "one header";
    const auto refused = logger_test::RunLogger(
        {"--channels", "101:103", "--count", "1", "-o", log}, PortOf(sim, folder));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qv5318-log: cannot append to '" + log +
                               "': it has the columns of channels 101:102, this run would write "
                               "channels 101:103; log into another file (--output), or give the "
                               "file's channels (--channels 101:102)\n");
    EXPECT_EQ(ReadText(log), text) << "the refused file is left as it was";
    // The two successful runs account for both queries. A third would mean that the refused run
    // had talked to the instrument before it looked at the file.
    EXPECT_EQ(Count(sim.Transcript(), "*IDN?"), 2u) << "refused before the instrument was opened";
}

TEST(LoggerProgram, ScansKeepToTheScheduleWithoutDrift) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    constexpr int kScans = 30;
    const auto run = logger_test::RunLogger(
        {"--channels", "101:102", "--interval", "100ms", "--count", std::to_string(kScans)},
        PortOf(sim, folder));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = Rows(run.out);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kScans));
    // Times are taken relative to the first row, so the time the program needs to start and
    // connect does not count as drift.
    const auto first = *qvlog::ParseUtcText(rows[0][0]);
    std::int64_t slot = 0;
    double worst = 0;
    for (const auto& row : rows) {
        // The distance of a row from its slot on the 100 ms grid. A row 0.32 s after the first, in
        // slot 3, is off by 0.02 s. The slot number is worked out from the statuses and not from
        // the row's index, because an overrun leaves slots without rows.
        const double offset =
            std::chrono::duration<double>(*qvlog::ParseUtcText(row[0]) - first).count() -
            0.1 * static_cast<double>(slot);
        worst = std::max(worst, std::abs(offset));
        // A scan that overran says how many slots it passed over; the next takes the one after.
        const std::size_t skipped = row[4].find(" slot");
        // For a status ending in "interval, 2 slots skipped" the search goes back from " slot" to
        // the ", " before it, and stoll reads the 2 and stops at the space. The slot then moves on
        // by 3. Without an overrun it moves on by 1.
        slot += 1 + (row[4].find("overran") != std::string::npos
                         ? std::stoll(row[4].substr(row[4].rfind(", ", skipped) + 2))
                         : 0);
    }
    // Generous for two busy cores, yet far below what 30 scans of ~60 ms each would add up to
    // if each waited its interval after the one before.
    EXPECT_LT(worst, 0.5) << run.out;
}

TEST(LoggerProgram, ALostInstrumentReplacedOnTheSameAliasIsOneGapRow) {
    // The alias is ASRL1 in the user's ports.conf, which the driver reads at every open. The
    // driver reads only a file no one else may change, in folders no one else may write up to /:
    // the file lies where that holds wherever the clone is (the build tree, or a private folder
    // under the user's home), since /tmp is everyone's.
    test_files::TempFolder folder(test_files::TrustedScratch(LOGGER_TRUSTED_SCRATCH));
    const std::string config = folder / "config";
    // Written with modes the driver trusts whatever the umask.
    auto pointAt = [&](const SimulatorProcess& sim) {
        folder.Write("config/qv5318/ports.conf", "ASRL1 = " + sim.LinkPath() + "\n");
    };
    auto first = std::make_unique<SimulatorProcess>(kBench);
    pointAt(*first);
    const std::string log = folder / "night.csv";
    LoggerProcess logger({{"--channels", "101:102", "--interval", "100ms", "-o", log, "-q"},
                          {{"XDG_CONFIG_HOME", config}},
                          -1,
                          -1,
                          std::nullopt});
    auto rowsIn = [&] { return Lines(ReadText(log)).size(); };
    ASSERT_TRUE(WaitFor([&] { return rowsIn() >= 4; }, 30s)) << ReadText(log);

    // Switched off: the simulator goes, its terminal hangs up, its link is removed.
    first->Stop();
    first.reset();
    ASSERT_TRUE(
        WaitFor([&] { return ReadText(log).find("connection lost") != std::string::npos; }, 20s));
    // Another instrument, reading otherwise, on the same alias.
    SimulatorProcess second({"--noise", "0", "--drift", "0", "--temperature", "101=77"});
    pointAt(second);
    const std::size_t before = rowsIn();
    ASSERT_TRUE(WaitFor([&] { return rowsIn() >= before + 3; }, 60s)) << ReadText(log);
    logger.Signal(SIGTERM);
    ASSERT_EQ(logger.Wait(20s), 0);

    const std::string text = ReadText(log);
    ExpectWholeRows(text, 5);
    const auto rows = Rows(text);
    std::size_t gap = 0;
    std::size_t gaps = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i][4].starts_with("connection lost: ")) {
            gap = i;
            ++gaps;
        }
    }
    EXPECT_EQ(gaps, 1u) << "the gap is one row: " << text;
    EXPECT_EQ(rows[gap][1], "");
    EXPECT_TRUE(rows[gap][4].ends_with("; reconnecting")) << rows[gap][4];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i < gap) {
            EXPECT_NEAR(Reading(rows[i][1]), 50.0, 0.06) << "row " << i;
        } else if (i > gap) {
            EXPECT_NEAR(Reading(rows[i][1]), 77.0, 0.06) << "row " << i;
            EXPECT_TRUE(rows[i][4].starts_with("ok")) << rows[i][4];
        }
    }
    ASSERT_GT(rows.size(), gap + 1);
    EXPECT_NE(rows[gap + 1][4].find("reconnected after"), std::string::npos) << rows[gap + 1][4];

    // The chart of it: a line per channel, broken at the gap, and its mark.
    const std::string svg = folder / "night.svg";
    const auto plot = logger_test::RunLogger({"plot", log, svg});
    ASSERT_EQ(plot.status, 0) << plot.err;
    if (std::string(PYTHON3_EXECUTABLE).empty()) {
        GTEST_SKIP() << "python3 not found when the build was configured";
    }
    EXPECT_TRUE(ChartHolds(svg, "101,102 101=2,102=2 1"));
}

TEST(LoggerProgram, AHangUpMidRunIsOneGapRowAndLoggingResumesByItself) {
    test_files::TempFolder folder;
    // The simulator hangs up at its 41st line (past the set-up, a dozen scans in), then serves a
    // new terminal behind the same link.
    std::vector<std::string> flags = kBench;
    flags.insert(flags.end(), {"--hangup-after", "40"});
    SimulatorProcess sim(flags);
    const std::string log = folder / "night.csv";
    const auto run = logger_test::RunLogger(
        {"--channels", "101:102", "--interval", "100ms", "--count", "30", "-o", log, "-q"},
        PortOf(sim, folder));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "--quiet";
    // Shows that the simulator really hung up. Without it, a run that ended before the 41st line
    // would be judged by the gap counts alone.
    ASSERT_TRUE(sim.WaitForTranscript("# hang-up", 1s)) << sim.Transcript();
    const std::string text = ReadText(log);
    ExpectWholeRows(text, 5);
    const auto rows = Rows(text);
    // The gap row is one of the 30 that --count asks for, which leaves 29 rows from scans.
    ASSERT_EQ(rows.size(), 30u);
    std::size_t gaps = 0;
    for (const auto& row : rows) {
        const bool gap = row[4].starts_with("connection lost: ");
        gaps += gap ? 1 : 0;
        EXPECT_TRUE(gap || row[4].starts_with("ok")) << row[4];
        // Holds in both directions: a gap row has no reading, and a row without a reading is a gap
        // row. A failed scan in between would fail here.
        EXPECT_EQ(row[1].empty(), gap) << row[4];
    }
    EXPECT_EQ(gaps, 1u) << text;
    EXPECT_EQ(Count(text, "reconnected after"), 1u) << text;
}

TEST(LoggerProgram, AnInterruptFinishesTheScanInProgressAndLeavesWholeRows) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    const std::string log = folder / "night.csv";
    LoggerProcess logger(
        {{"--interval", "100ms", "-o", log}, PortOf(sim, folder), -1, -1, std::nullopt});
    // The third scan has started (each is about 0.3 s of the instrument's time).
    ASSERT_TRUE(sim.WaitForTranscript(";INIT;", 30s));
    ASSERT_TRUE(WaitFor([&] { return Count(sim.Transcript(), ";INIT;") >= 3; }, 30s));
    logger.Signal(SIGINT);
    ASSERT_EQ(logger.Wait(20s), 0);
    const std::string text = ReadText(log);
    ExpectWholeRows(text, 13);
    EXPECT_GE(Lines(text).size(), 3u) << text;
    EXPECT_LE(Lines(text).size(), 4u) << "the scan in progress was finished, no other started";
}

TEST(LoggerProgram, AnInstrumentThatHangsMidScanIsCutOffAfterTheGraceAndItsRowDropped) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    const std::string log = folder / "night.csv";
    // All 40 channels: a scan of 1.2 s, time enough to freeze the instrument while it scans.
    LoggerProcess logger({{"--channels", "101:140", "--interval", "100ms", "-o", log},
                          PortOf(sim, folder),
                          -1,
                          -1,
                          std::nullopt});
    ASSERT_TRUE(WaitFor([&] { return Lines(ReadText(log)).size() >= 2; }, 30s));
    const std::size_t fetches = Count(sim.Transcript(), ";FETC?;");
    ASSERT_TRUE(WaitFor([&] { return Count(sim.Transcript(), ";FETC?;") > fetches; }, 30s));
    // The fetch is on its way; the instrument freezes before its answer.
    const pid_t simulator = logger_test::FindProcess(sim.LinkPath());
    ASSERT_GT(simulator, 0);
    ::kill(simulator, SIGSTOP);
    const std::size_t rows = Lines(ReadText(log)).size();
    const auto signalled = std::chrono::steady_clock::now();
    logger.Signal(SIGINT);
    const std::optional<int> status = logger.Wait(30s);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    ::kill(simulator, SIGCONT);
    ASSERT_EQ(status, 0);
    EXPECT_GE(took, 1.9) << "the scan in progress had its grace";
    EXPECT_LT(took, 15.0) << "and no more";
    const std::string text = ReadText(log);
    ExpectWholeRows(text, 43);
    EXPECT_EQ(Lines(text).size(), rows) << "the cut-off scan has no row";
}

TEST(LoggerProgram, AFullDeviceAsOutputIsAClearFailure) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    for (const bool asOption : {true, false}) {
        logger_test::CapturedRun run;
        if (asOption) {
            // A device is no file to log into: refused before anything is written.
            const test_files::TerminalDevice device;
            run =
                logger_test::RunLogger({"--count", "2", "-o", device.Path()}, PortOf(sim, folder));
            EXPECT_TRUE(run.err.starts_with("qv5318-log: cannot log into '" + device.Path() +
                                            "': it is a character device, not a regular file; "))
                << run.err;
        } else {
            const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            const int err =
                ::open((folder / "err").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            LoggerProcess process({{"--count", "2"}, PortOf(sim, folder), full, err, std::nullopt});
            run.status = process.Wait(20s).value_or(-99);
            ::close(full);
            ::close(err);
            run.err = ReadText(folder / "err");
            EXPECT_EQ(run.err, "qv5318-log: cannot write the log to standard output: No space "
                               "left on device\n");
        }
        EXPECT_EQ(run.status, 1);
    }
}

TEST(LoggerProgram, AFileThatFillsUpMidRunStopsTheRunWithOnlyWholeRows) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    const std::string log = folder / "night.csv";
    // The messages go into a file that is read after the end of the run. The size limit applies to
    // each file the program writes, so it holds for this one as well, separately from the log.
    const int err = ::open((folder / "err").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Room for the header and a few rows, then the limit falls inside a row.
    LoggerProcess logger({{"--channels", "101:103", "--interval", "100ms", "-o", log},
                          PortOf(sim, folder),
                          -1,
                          err,
                          400L});
    const auto status = logger.Wait(30s);
    ::close(err);
    const std::string said = ReadText(folder / "err");
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("qv5318-log: cannot write the log to '" + log +
                        "': File too large. Free "
                        "some space or log elsewhere (--output); what was written keeps the "),
              std::string::npos)
        << said;
    const std::string text = ReadText(log);
    ExpectWholeRows(text, 6);
    // At least the header and two rows must have fitted; otherwise the limit would have struck
    // before the run was properly under way.
    EXPECT_GE(Lines(text).size(), 3u);
    EXPECT_LE(text.size(), 400u);
}

TEST(LoggerProgram, AReaderThatGoesAwayEndsTheRunQuietly) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const int err = ::open((folder / "err").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    LoggerProcess logger({{"--channels", "101", "--interval", "100ms"},
                          PortOf(sim, folder),
                          pipe[1],
                          err,
                          std::nullopt});
    ::close(pipe[1]);
    // Read the header and a row, then go away.
    const std::string got = logger_test::ReadLines(pipe[0], 2);
    ASSERT_GE(Count(got, "\n"), 2u) << got;
    ::close(pipe[0]);
    // As other filters under head: exit status 0, nothing said.
    EXPECT_EQ(logger.Wait(20s), 0);
    ::close(err);
    EXPECT_EQ(ReadText(folder / "err"), "");
}

TEST(LoggerProgram, AnInstrumentThatDoesNotOpenIsAFailureThatSaysWhatToDo) {
    test_files::TempFolder folder;
    const auto run =
        logger_test::RunLogger({"--count", "1"}, {{"QV5318_ASRL1", folder / "nothing-here"},
                                                  {"XDG_CONFIG_HOME", folder / "config"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("qv5318-log: the scan could not start, nothing was logged: "
                                    "opening 'ASRL1::INSTR': QV5318: The serial port was not "
                                    "found."))
        << run.err;
}

TEST(LoggerProgram, OnATerminalOneStatusLineIsRewrittenInPlace) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    for (const bool quiet : {false, true}) {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process. The test reads at the master end what the program writes to the other.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ::grantpt(master);
        ::unlockpt(master);
        // The program gets this end as standard error, which makes it see a terminal. The test
        // closes its own copy after the start; while that stayed open, the reads below would not
        // notice that the program had ended.
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        std::vector<std::string> arguments{"--channels", "101:102",           "--interval",
                                           "100ms",      "--count",           "4",
                                           "-o",         folder / "night.csv"};
        // Both passes use the same log, so the quiet run appends to the file of the first.
        if (quiet) {
            arguments.push_back("--quiet");
        }
        LoggerProcess logger({arguments, PortOf(sim, folder), -1, terminal, std::nullopt});
        ::close(terminal);
        std::string shown;
        char buffer[4096];
        pollfd readable{master, POLLIN, 0};
        // Reads while the program runs, since a terminal's buffer is small and a full one would
        // block the writer. The loop also ends after 20 s without output.
        while (::poll(&readable, 1, 20'000) == 1) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            // On Linux, read at the master fails with EIO once the last descriptor of the other
            // end is closed, so an error here is the normal end.
            if (n <= 0) {
                break; // the program ended and closed the terminal
            }
            shown.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(master);
        ASSERT_EQ(logger.Wait(20s), 0);
        if (quiet) {
            EXPECT_EQ(shown, "");
            continue;
        }
        EXPECT_GE(Count(shown, "\r"), 4u) << shown;
        // The count has its singular for the first scan and its plural later, and both follow a
        // carriage return, which puts each new text over the one before.
        EXPECT_NE(shown.find("\r1 scan | next in "), std::string::npos) << shown;
        EXPECT_NE(shown.find("\r4 scans | "), std::string::npos) << shown;
        // The last readings, each within the simulator's 0.06 °C of its pinned temperature.
        EXPECT_NE(shown.find(" | 101: 50.0"), std::string::npos) << shown;
        EXPECT_NE(shown.find(" 102: -10.5"), std::string::npos) << shown;
        // The escape sequence erases the rest of the line; without it a shorter text would leave
        // the tail of a longer one standing.
        EXPECT_NE(shown.find(" \u00B0C\x1b[K"), std::string::npos) << shown;
        EXPECT_EQ(Count(shown, "\n"), 1u) << "only the summary ends a line: " << shown;
        EXPECT_NE(shown.find("qv5318-log: 4 scans (0 failed) in "), std::string::npos) << shown;
    }
}

TEST(LoggerProgram, PlotDrawsTheRunAsAChart) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    const std::string svg = folder / "night.svg";
    const auto run =
        logger_test::RunLogger({"--channels", "101:103", "--interval", "100ms", "--count", "4",
                                "-o", folder / "night.csv", "--plot", svg},
                               PortOf(sim, folder));
    ASSERT_EQ(run.status, 0) << run.err;
    if (std::string(PYTHON3_EXECUTABLE).empty()) {
        GTEST_SKIP() << "python3 not found when the build was configured";
    }
    // 103 is open: a line without points.
    EXPECT_TRUE(ChartHolds(svg, "101,102,103 101=1,102=1,103=0 0"));
    const test_files::TerminalDevice device;
    const auto unwritable = logger_test::RunLogger({"plot", folder / "night.csv", device.Path()});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err, "qv5318-log: cannot write the chart to '" + device.Path() +
                                  "': it is a character device, not a regular file; name a "
                                  "regular file, or - for standard output\n");
    const auto missing = logger_test::RunLogger({"plot", folder / "none.csv", svg});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read the log '"), std::string::npos) << missing.err;
}

TEST(LoggerProgram, PlotDrawsSeveralFilesAsOneNightOfTheChannelsAndTimesAsked) {
    // Two days' files, as a night split at midnight writes them, given in any order.
    test_files::TempFolder folder;
    const std::string header = "time,101 \u00B0C,102 \u00B0C,flags,status\n";
    const std::string evening =
        folder.Write("log-2026-12-25.csv", header + "2026-12-25T23:59:50.000Z,22.5,23.5,,ok\n" +
                                               "2026-12-25T23:59:55.000Z,22.6,23.4,,ok\n");
    const std::string morning = folder.Write(
        "log-2026-12-26.csv", header + "2026-12-26T00:00:00.000Z,22.7,23.3,,ok\n" +
                                  "2026-12-26T00:00:05.000Z,,,,\"failed: QV5318: error\"\n" +
                                  "2026-12-26T00:00:10.000Z,22.9,23.1,,ok\n");
    const std::string svg = folder / "night.svg";
    const auto all = logger_test::RunLogger({"plot", morning, evening, svg});
    ASSERT_EQ(all.status, 0) << all.err;
    const std::string text = test_files::ReadText(svg);
    EXPECT_NE(text.find("2026-12-25 23:59:50 to 2026-12-26 00:00:10 UTC"), std::string::npos);
    EXPECT_NE(text.find("5 scans, 1 failed"), std::string::npos);

    const auto some = logger_test::RunLogger(
        {"plot", "--channels", "102", "--from", "2026-12-25T23:59:55", "--to=2026-12-26T00:00:05",
         "--ymin", "20", "--ymax", "25", evening, morning, svg});
    ASSERT_EQ(some.status, 0) << some.err;
    const std::string chosen = test_files::ReadText(svg);
    EXPECT_NE(chosen.find("2026-12-25 23:59:55 to 2026-12-26 00:00:05 UTC"), std::string::npos);
    EXPECT_NE(chosen.find(">20</text>"), std::string::npos);
    EXPECT_NE(chosen.find(">25</text>"), std::string::npos);
    if (!std::string(PYTHON3_EXECUTABLE).empty()) {
        EXPECT_TRUE(ChartHolds(svg, "102 102=1 1"));
    }
    const auto unknown = logger_test::RunLogger({"plot", "--channels", "103", evening, svg});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "qv5318-log: plot: the log has no channel 103 (it has 101:102); name "
                           "channels it has with --channels\n");
}

// A log cut inside its last row (the logger stopped mid-write, the disk full): the chart draws
// the whole rows and leaves the cut one out, saying so, rather than read cells it lacks or take
// its last cell for a status.
TEST(LoggerProgram, ALogCutInsideARowIsChartedWithoutIt) {
    test_files::TempFolder folder;
    const std::string log = folder / "cut.csv";
    const std::string svg = folder / "cut.svg";
    for (const char* cut : {"2026-01-01T22:00:03.000Z,23.5", "2026-01-01T22:00:03.000Z",
                            "2026-01-01T22:00:03.000Z,23.5,24.5,"}) {
        std::ofstream(log) << "time,101 \u00B0C,102 \u00B0C,flags,status\n"
                           << "2026-01-01T22:00:00.000Z,23.1,24.1,,ok\n"
                           << "2026-01-01T22:00:01.000Z,23.2,24.2,,ok\n"
                           << "2026-01-01T22:00:02.000Z,23.3,24.3,,ok\n"
                           << cut;
        const auto plot = logger_test::RunLogger({"plot", log, svg});
        ASSERT_EQ(plot.status, 0) << cut << ": " << plot.err;
        EXPECT_NE(plot.err.find("left out 1 line(s)"), std::string::npos)
            << cut << ": " << plot.err;
        if (!std::string(PYTHON3_EXECUTABLE).empty()) {
            // Each line whole, in one run, and no failure mark.
            EXPECT_TRUE(ChartHolds(svg, "101,102 101=1,102=1 0")) << cut;
        }
    }
}

} // namespace
