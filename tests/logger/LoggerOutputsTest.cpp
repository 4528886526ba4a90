// qv5318-log's outputs as a program: a FIFO, a device and another user's link at each of -o,
// --plot and --metrics; a run that logs nothing leaves no file; a stop signal ends a run whose
// reader stopped reading; the metrics as node_exporter's textfile collector serves them.
#include "LogFormat.h"
#include "LoggerFixtures.h"
#include "LoggerProcess.h"
#include "SimulatorProcess.h"
#include "TempFolder.h"
#include "TerminalDevice.h"

#include <arpa/inet.h>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX has programs declare this themselves; NodeExporter copies the test's environment from it.
extern char** environ;

namespace {

using logger_test::Count;
using logger_test::kBench;
using logger_test::PortOf;

using namespace std::chrono_literals;
using logger_test::LoggerProcess;
using logger_test::WaitFor;
using sim_harness::SimulatorProcess;
using test_files::Lines;
using test_files::ReadText;

constexpr uid_t kOther = 65534; // nobody

// An instrument that is not there: a run that gets past its outputs says the scan could not
// start.
std::map<std::string, std::string> NoInstrument(const test_files::TempFolder& folder) {
    // Neither path is created by these tests, so opening the port fails and no ports.conf of the
    // user's own can lead to a real instrument.
    return {{"QV5318_ASRL1", folder / "nothing-here"}, {"XDG_CONFIG_HOME", folder / "config"}};
}

// Each run has a missing instrument as well as a bad output. Seeing the output's message rather
// than the instrument's therefore proves that the outputs are checked first.
TEST(LoggerOutputs, AFifoOrADeviceAtAnyOutputIsRefusedBeforeTheInstrumentIsOpened) {
    test_files::TempFolder folder;
    const test_files::TerminalDevice device;
    const std::string fifo = folder / "fifo";
    // Nobody opens the reading end, so a logger that opened this FIFO for writing in the ordinary
    // blocking way would hang. The 10 s bound below catches that.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    };
    const std::string fifoLog =
        "qv5318-log: cannot log into '" + fifo + "': it is a FIFO, not a regular file";
    const std::vector<Case> cases{
        {{"-o", fifo}, fifoLog},
        {{"-o", device.Path()},
         "qv5318-log: cannot log into '" + device.Path() +
             "': it is a character device, not a regular file"},
        {{"--plot", fifo, "-o", folder / "night.csv"},
         "qv5318-log: cannot draw the chart into '" + fifo + "': it is a FIFO"},
        {{"--plot", device.Path()},
         "qv5318-log: cannot draw the chart into '" + device.Path() +
             "': it is a character device"},
        {{"--metrics", fifo},
         "qv5318-log: cannot write the metrics to '" + fifo + "': it is a FIFO"},
        {{"--metrics", device.Path()},
         "qv5318-log: cannot write the metrics to '" + device.Path() +
             "': it is a character device"},
        // The first file of a log a day is checked alike.
        {{"-o", folder / "log-%Y.csv"}, ""},
    };
    // In each case arguments[1] is the value of the option under test, which is why it labels a
    // failed status check.
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--count", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto started = std::chrono::steady_clock::now();
        const auto run = logger_test::RunLogger(arguments, NoInstrument(folder));
        EXPECT_EQ(run.status, 1) << c.arguments[1];
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "no wait for a reader";
        // An empty text marks the case whose output is acceptable: that run gets past its outputs
        // and fails at the instrument instead.
        if (!c.says.empty()) {
            EXPECT_TRUE(run.err.starts_with(c.says)) << run.err;
        } else {
            EXPECT_TRUE(run.err.starts_with("qv5318-log: the scan could not start")) << run.err;
        }
    }
    // Still a FIFO, so the runs did not replace it with a regular file, as they may do with a link
    // at --plot or --metrics.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        left.push_back(entry.path().filename());
    }
    // This also covers night.csv from the first --plot case and the daily log: both were named as
    // outputs, and neither may remain.
    EXPECT_EQ(left, std::vector<std::string>{"fifo"}) << "a run that logged nothing leaves no log";
}

TEST(LoggerOutputs, ARunThatLogsNothingLeavesNoFileBehind) {
    test_files::TempFolder folder;
    const std::string day = folder / "log-%Y-%m-%d.csv";
    // The formats come from the logger's own table, so one added there is tested here without a
    // change.
    for (const qvlog::FormatRow& row : qvlog::Formats()) {
        const std::string format = row.option;
        const auto run = logger_test::RunLogger(
            {"--count", "1", "--format", format, "-o", folder / "night.csv", "--plot",
             folder / "night.svg", "--metrics", folder / "qv5318.prom"},
            NoInstrument(folder));
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.starts_with("qv5318-log: the scan could not start, nothing was "
                                        "logged"))
            << run.err;
        const auto daily = logger_test::RunLogger({"--count", "1", "--format", format, "-o", day},
                                                  NoInstrument(folder));
        EXPECT_EQ(daily.status, 1);
    }
    // A default-constructed directory_iterator is the end iterator, and an iterator over an empty
    // folder equals it. Any entry left behind makes the two differ.
    EXPECT_EQ(std::filesystem::directory_iterator(folder.Path()),
              std::filesystem::directory_iterator())
        << "no log, chart or metrics file";
}

// As root, the links are made another user's (lchown); otherwise they are the user's own.
TEST(LoggerOutputs, AnotherUsersLinkAtEachOutputIsNeitherFollowedNorWrittenThrough) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    // Only root can give a link to another user, so the test has two expectations for the log:
    // refused as root, followed otherwise. The chart and metrics expectations are the same for
    // both.
    const bool foreign = ::geteuid() == 0;
    const std::string shared = folder / "shared";
    // Mode 01777 makes the folder like /tmp: everyone may create entries in it, but the sticky bit
    // limits who may remove or rename them.
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    // The header fits channels 101:103 of the runs below. With other columns the logger would
    // refuse the file for that reason, and the link's owner would not be what is tested.
    const std::string header = qvlog::HeaderText(qvlog::Format::Csv, {101, 102, 103});
    const std::string logTarget = folder.Write("target.csv", header);
    const std::string chartTarget = folder.Write("target.svg", "old chart\n");
    const std::string metricsTarget = folder.Write("target.prom", "old metrics\n");
    // lchown changes the owner of the link itself; chown would follow it and change the target,
    // leaving the link the test user's own.
    auto link = [&](const std::string& name, const std::string& target) {
        const std::string path = shared + "/" + name;
        std::filesystem::create_symlink(target, path);
        if (foreign) {
            EXPECT_EQ(::lchown(path.c_str(), kOther, kOther), 0);
        }
        return path;
    };
    const std::string logLink = link("log.csv", logTarget);
    const std::string chartLink = link("night.svg", chartTarget);
    const std::string metricsLink = link("qv5318.prom", metricsTarget);

    const auto appended = logger_test::RunLogger(
        {"--channels", "101:103", "--interval", "100ms", "--count", "2", "-o", logLink},
        PortOf(sim, folder));
    if (foreign) {
        EXPECT_EQ(appended.status, 1);
        EXPECT_TRUE(appended.err.starts_with("qv5318-log: cannot log into '" + logLink +
                                             "': the link '" + logLink + "' belongs to "))
            << appended.err;
        EXPECT_EQ(ReadText(logTarget), header) << "not appended to through the link";
        EXPECT_EQ(Count(sim.Transcript(), "*IDN?"), 0u) << "refused before the instrument opened";
    } else {
        EXPECT_EQ(appended.status, 0) << appended.err;
        // Three lines are the header already in the target and the two rows of this run; no second
        // header is written.
        EXPECT_EQ(Lines(ReadText(logTarget)).size(), 3u) << "the user's own link is followed";
    }

    // The chart and the metrics replace the links; what the links led to stays as it was.
    const auto replaced = logger_test::RunLogger({"--channels", "101:103", "--interval", "100ms",
                                                  "--count", "2", "-o", folder / "night.csv",
                                                  "--plot", chartLink, "--metrics", metricsLink},
                                                 PortOf(sim, folder));
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    // Both checks are needed: is_regular_file follows links, so by itself it would also hold for a
    // link that still leads to the old target.
    for (const std::string& path : {chartLink, metricsLink}) {
        EXPECT_FALSE(std::filesystem::is_symlink(path)) << path;
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    }
    EXPECT_TRUE(ReadText(chartLink).starts_with("<?xml")) << ReadText(chartLink).substr(0, 40);
    // The line feed ends the match at the whole value, so 20 or 21 scans would not pass for 2.
    EXPECT_NE(ReadText(metricsLink).find("qv5318_scans_total 2\n"), std::string::npos);
    EXPECT_EQ(ReadText(chartTarget), "old chart\n");
    EXPECT_EQ(ReadText(metricsTarget), "old metrics\n");
}

TEST(LoggerOutputs, AStopSignalEndsARunWhoseReaderStoppedReading) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    // The logger writes its log to pipe[1]; the test keeps pipe[0] open to the end without reading
    // on, which is what blocks the logger rather than breaking its pipe.
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    LoggerProcess logger({{"--channels", "101", "--interval", "100ms"},
                          PortOf(sim, folder),
                          pipe[1],
                          -1,
                          std::nullopt});
    // The header and a row came: the logger runs. Then the pipe is filled and never read.
    const std::string got = logger_test::ReadLines(pipe[0], 2);
    ASSERT_GE(Count(got, "\n"), 2u) << got;
    // O_NONBLOCK belongs to the open file description, which duplicated descriptors share. The
    // logger's standard output is thus nonblocking too until the old flags are put back, and they
    // must be, or its write would fail instead of wait.
    const int flags = ::fcntl(pipe[1], F_GETFL);
    ::fcntl(pipe[1], F_SETFL, flags | O_NONBLOCK);
    // On Linux a pipe takes a write of up to 4096 bytes whole or not at all. The loop ends when a
    // write returns -1 because the pipe is full.
    const std::string filler(4096, 'x');
    while (::write(pipe[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipe[1], F_SETFL, flags);
    ::close(pipe[1]);
    // A scan after that: its row finds no room.
    const std::size_t fetches = Count(sim.Transcript(), ";FETC?");
    // The count was taken after the pipe was filled, so one more fetch belongs to a scan whose row
    // meets the full pipe. A signal sent sooner might find the logger merely waiting for its next
    // slot.
    ASSERT_TRUE(WaitFor([&] { return Count(sim.Transcript(), ";FETC?") > fetches; }, 30s));
    logger.Signal(SIGTERM);
    // Wait gives -1 for a death by signal and nullopt for a logger still stuck at the deadline, so
    // 0 means it left by its own exit. The reading end is closed only afterwards: closed earlier,
    // the broken pipe could end the run instead of the signal.
    EXPECT_EQ(logger.Wait(30s), 0) << "the logger ended by itself";
    ::close(pipe[0]);
}

TEST(LoggerOutputs, AMetricsFileThatCannotBeWrittenIsSaidOnceAndTheLogGoesOn) {
    test_files::TempFolder folder;
    SimulatorProcess sim(kBench);
    const std::string metrics = folder / "qv5318.prom";
    const std::string log = folder / "night.csv";
    // Standard error goes to a file so that the test can read the messages while the logger is
    // still running.
    const int err = ::open((folder / "err").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    LoggerProcess logger(
        {{"--channels", "101:103", "--interval", "100ms", "-o", log, "--metrics", metrics, "-q"},
         PortOf(sim, folder),
         -1,
         err,
         std::nullopt});
    // The header counts as a line here, which does no harm because the test only compares growth.
    auto rows = [&] { return Lines(ReadText(log)).size(); };
    auto said = [&] { return ReadText(folder / "err"); };
    // The file's appearance shows that the metrics worked at first; the failure below is then a
    // change in mid-run.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::is_regular_file(metrics); }, 30s));
    // A folder where the file was: the next scans cannot replace it. (A scan may rename its
    // file into place between the two steps; then they are taken again.)
    while (!std::filesystem::is_directory(metrics)) {
        // Either step may fail when the logger has just put its file back. The loop's condition
        // decides, not these errors, and it leaves only once the folder stands.
        std::error_code ignored;
        std::filesystem::remove(metrics, ignored);
        std::filesystem::create_directory(metrics, ignored);
    }
    ASSERT_TRUE(WaitFor([&] { return !said().empty(); }, 30s));
    const std::size_t before = rows();
    // Three more rows let further scans pass with the folder still in the way. If each scan
    // repeated the message, the exact comparison below would fail.
    ASSERT_TRUE(WaitFor([&] { return rows() >= before + 3; }, 30s)) << "the log goes on";
    EXPECT_EQ(said(), "qv5318-log: cannot write the metrics to '" + metrics +
                          "': it is a folder, not a regular file; name a regular file, or - for "
                          "standard output. The log goes on; the metrics are tried again after "
                          "each scan.\n")
        << "said once, though several scans could not write it";
    // The folder is empty, so remove can delete it; a later scan then finds the name free.
    std::filesystem::remove(metrics);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::is_regular_file(metrics); }, 30s));
    // The new file can be seen before its message is written. Waiting for the second line feed
    // makes sure that the message is there in full.
    ASSERT_TRUE(WaitFor([&] { return Count(said(), "\n") >= 2; }, 30s));
    EXPECT_TRUE(
        said().ends_with("qv5318-log: the metrics are written to '" + metrics + "' again\n"))
        << said();
    logger.Signal(SIGTERM);
    EXPECT_EQ(logger.Wait(30s), 0);
    ::close(err);
}

// ---- The metrics through node_exporter

// node_exporter serving the folder's *.prom files on a socket of this test's own (systemd's
// socket passing, so no port can be taken by somebody else in between).
class NodeExporter {
public:
    // The socket listens before the fork, so Scrape can connect at once: the kernel queues the
    // connection until node_exporter accepts it, and no wait for its start is needed. If a socket
    // call fails, m_pid stays -1 and Started() is false.
    explicit NodeExporter(const std::string& folder) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is left at zero, for which bind picks a free one; getsockname then reads back
        // which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        // With the default collectors off, the textfile collector is the one enabled, and it reads
        // the folder given here.
        std::vector<std::string> arguments{PROMETHEUS_NODE_EXPORTER,
                                           "--web.systemd-socket",
                                           "--collector.disable-defaults",
                                           "--collector.textfile",
                                           "--collector.textfile.directory=" + folder,
                                           "--log.level=error"};
        // These pointers lead into the strings of `arguments`, which must stay unchanged until
        // execve has used them.
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // The environment is made before fork; the child only writes its pid into it.
        char pidVariable[32] = "LISTEN_PID=";
        // Under systemd's protocol the passed descriptors start at 3, and LISTEN_FDS gives their
        // number.
        char fdsVariable[] = "LISTEN_FDS=1";
        // envp holds the address of pidVariable, not a copy, so what the child writes into that
        // buffer after the fork is what execve passes on.
        std::vector<char*> envp{pidVariable, fdsVariable};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            // LISTEN_ variables inherited from the test's own surroundings are dropped, so they
            // cannot contradict the two set above.
            if (!std::string(*variable).starts_with("LISTEN_")) {
                envp.push_back(*variable);
            }
        }
        envp.push_back(nullptr);
        const int listener = m_listener;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls from here: the child's own pid into LISTEN_PID by hand.
            char digits[16];
            int count = 0;
            // Division yields the last digit first: pid 4711 is stored as 1, 1, 7, 4, and the loop
            // below copies it out backwards as 4711.
            for (pid_t pid = ::getpid(); pid > 0; pid /= 10) {
                digits[count++] = static_cast<char>('0' + pid % 10);
            }
            // "LISTEN_PID=" has 11 characters, so the number starts at index 11. The 32 bytes
            // leave ample room for a pid and the closing zero.
            char* at = pidVariable + 11;
            while (count > 0) {
                *at++ = digits[--count];
            }
            *at = '\0';
            ::dup2(listener, 3); // dup2 leaves the copy open across exec
            // Standard error is not redirected, so node_exporter's own error messages still show
            // in the test's output.
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    NodeExporter(const NodeExporter&) = delete;
    NodeExporter& operator=(const NodeExporter&) = delete;
    ~NodeExporter() {
        // The check matters: m_pid is -1 when nothing was forked, and kill(-1, ...) would signal
        // every process the user may signal. waitpid then reaps the child so that no zombie stays.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
    }

    // GET /metrics: the body, or "" when nothing came within the time.
    std::string Scrape() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_port);
        std::string response;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // An HTTP/1.0 request without keep-alive makes the server close the connection after
            // its answer, so the end of the stream marks the end of the body.
            const std::string request = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            if (::write(fd, request.data(), request.size()) ==
                static_cast<ssize_t>(request.size())) {
                char buffer[65536];
                pollfd readable{fd, POLLIN, 0};
                // The 30 s apply to each wait for more bytes, not to the whole answer. A closed
                // connection also wakes poll, and read then returns 0.
                while (::poll(&readable, 1, 30'000) == 1) {
                    const ssize_t n = ::read(fd, buffer, sizeof buffer);
                    if (n <= 0) {
                        break;
                    }
                    response.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        ::close(fd);
        // The first blank line ends the headers; the body starts after its four characters.
        // Without one, the answer is incomplete and counts as none.
        const std::size_t body = response.find("\r\n\r\n");
        return body == std::string::npos ? "" : response.substr(body + 4);
    }

    // True once the fork succeeded, which does not show that the program ran: a failed execve ends
    // the child with 127, and Scrape then returns "".
    bool Started() const { return m_pid > 0; }

private:
    int m_listener = -1;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
};

// The value of the sample that begins with `series` and a blank, or NaN when there is none.
double Sample(const std::string& body, const std::string& series) {
    for (const std::string& line : Lines(body)) {
        // The blank keeps a series from matching a longer name that begins alike. For
        // "qv5318_scans_total 3" the series has 18 characters, so the number is read from index
        // 19.
        if (line.starts_with(series + " ")) {
            return std::strtod(line.c_str() + series.size() + 1, nullptr);
        }
    }
    // strtod reads the text "NaN" as NaN too, so callers cannot tell a missing sample from one
    // that is NaN. For an expected number either one fails, since NaN equals nothing.
    return NAN;
}

TEST(LoggerOutputs, NodeExporterServesTheLatestScanFromTheMetricsFile) {
    if (std::string(PROMETHEUS_NODE_EXPORTER).empty()) {
        // In CI a missing node_exporter is a failure, because a skip there would drop this test
        // unnoticed.
        if (std::getenv("CI") != nullptr) {
            FAIL() << "prometheus-node-exporter was not found when the build was configured; "
                      "scripts/test installs it";
        }
        GTEST_SKIP() << "prometheus-node-exporter not found when the build was configured "
                        "(apt-get install prometheus-node-exporter, or run scripts/test)";
    }
    test_files::TempFolder folder;
    const std::string collected = folder / "textfile";
    // The metrics get a folder to themselves, apart from night.csv, so that the listing below can
    // demand exactly one name.
    std::filesystem::create_directory(collected);
    SimulatorProcess sim(kBench);
    const auto run = logger_test::RunLogger({"--channels", "101:103", "--interval", "100ms",
                                             "--count", "3", "-o", folder / "night.csv",
                                             "--metrics", collected + "/qv5318.prom"},
                                            PortOf(sim, folder));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(collected)) {
        names.push_back(entry.path().filename());
    }
    EXPECT_EQ(names, std::vector<std::string>{"qv5318.prom"}) << "no temporary file is left";

    // Started after the logger has ended, so the file no longer changes and holds the state after
    // the third scan.
    NodeExporter exporter(collected);
    ASSERT_TRUE(exporter.Started());
    const std::string body = exporter.Scrape();
    ASSERT_FALSE(body.empty()) << "node_exporter did not answer";
    // Zero means that the collector read and parsed the file without error.
    EXPECT_EQ(Sample(body, "node_textfile_scrape_error"), 0.0) << body;
    EXPECT_NEAR(Sample(body, "qv5318_temperature_celsius{channel=\"101\"}"), 50.0, 0.06) << body;
    EXPECT_NEAR(Sample(body, "qv5318_temperature_celsius{channel=\"102\"}"), -10.5, 0.06);
    // This would also hold if channel 103 were missing altogether; the text search after it shows
    // that the sample is present.
    EXPECT_TRUE(std::isnan(Sample(body, "qv5318_temperature_celsius{channel=\"103\"}")));
    EXPECT_NE(body.find("qv5318_temperature_celsius{channel=\"103\"} NaN"), std::string::npos)
        << "the open thermocouple is there, as NaN";
    EXPECT_EQ(Sample(body, "qv5318_scans_total"), 3.0);
    // The open thermocouple on 103 does not make a scan a failed one.
    EXPECT_EQ(Sample(body, "qv5318_scans_failed_total"), 0.0);
    EXPECT_NE(body.find("# TYPE qv5318_scans_failed_total counter"), std::string::npos);
    // The last scan's start, as the log's last row has it.
    const auto lines = Lines(ReadText(folder / "night.csv"));
    // The header and three rows, one for each scan of --count 3.
    ASSERT_EQ(lines.size(), 4u);
    // The time is the first cell, so the text up to the first comma is the whole timestamp.
    const auto last = qvlog::ParseUtcText(lines.back().substr(0, lines.back().find(',')));
    ASSERT_TRUE(last);
    // The log's times are text with milliseconds, so the 2 ms leave room for rounding between the
    // two outputs.
    EXPECT_NEAR(Sample(body, "qv5318_last_scan_timestamp_seconds"),
                std::chrono::duration<double>(last->time_since_epoch()).count(), 0.002);
}

} // namespace
