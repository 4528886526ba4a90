// The qv5318-sim executable on its pseudo-terminal: announcing it, raw mode, reopening,
// pacing, the transcript, injected faults and stopping.
#include "PtyClient.h"
#include "ScanLines.h"
#include "ShellCommand.h"
#include "SimulatorProcess.h"
#include "TempFolder.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using sim_harness::PtyClient;
using sim_harness::SimulatorProcess;
using Outcome = PtyClient::Outcome;

namespace {

const std::string kIdn = "QVLABS,QV5318,SIM005318,1.0.0\n";

std::string Ask(PtyClient& client, const std::string& line,
                std::chrono::milliseconds timeout = 5s) {
    client.Write(line + "\n");
    const PtyClient::Read read = client.ReadLine(timeout);
    EXPECT_EQ(read.outcome, Outcome::Line) << line << " got " << read.bytes;
    return read.bytes;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Finished {
    int status;
    std::string out;
    std::string err;
};

// Runs the executable directly with `arguments` (shell words) to its end.
Finished RunToEnd(const std::string& arguments) {
    const test_files::TempFolder folder;
    const std::string errPath = folder / "stderr";
    const test_files::ShellRun run =
        test_files::RunShell(test_files::ShellQuoted(sim_harness::SimulatorExecutable()) + " " +
                             arguments + " 2>" + test_files::ShellQuoted(errPath));
    return {run.status, run.out, test_files::ReadText(errPath)};
}

} // namespace

TEST(SimulatorPtyTest, AnnouncesItsTerminalAndLinksIt) {
    SimulatorProcess sim({});
    EXPECT_TRUE(sim.PtyPath().starts_with("/dev/pts/")) << sim.PtyPath();
    EXPECT_EQ(std::filesystem::read_symlink(sim.LinkPath()), sim.PtyPath());
}

TEST(SimulatorPtyTest, AnswersInRawModeWithoutEchoOrCarriageReturns) {
    SimulatorProcess sim({});
    PtyClient client(sim.LinkPath());
    EXPECT_EQ(Ask(client, "*IDN?"), kIdn);
    client.Write("*CLS\n");
    EXPECT_EQ(client.ReadLine(200ms).outcome, Outcome::Timeout) << "a command has no reply";
    EXPECT_EQ(Ask(client, "TRIG:COUN 3;:TRIG:COUN?;:SYST:ERR?"), "+3.0000000E+00;0,\"No error\"\n");
}

TEST(SimulatorPtyTest, ClientsMayCloseAndReopenThePortAnyNumberOfTimes) {
    SimulatorProcess sim({});
    for (int i = 0; i < 25; ++i) {
        PtyClient client(sim.LinkPath());
        ASSERT_EQ(Ask(client, "*IDN?"), kIdn) << "open number " << i + 1;
    }
    PtyClient left(sim.LinkPath());
    left.Write("*IDN?\n"); // closed before the reply is read
}

TEST(SimulatorPtyTest, ExclusiveModeEndsWithTheLastClientsClose) {
    // A serial port's last close clears TIOCEXCL. A pseudo-terminal keeps it while its master is
    // open, so the simulator must clear it itself: else a client that set it and died (or never
    // undid it) would leave every later non-root client with EBUSY.
    SimulatorProcess sim({});
    // Whether the terminal is in exclusive mode: then a user who is not root cannot open it
    // (EBUSY); root can, and asks.
    auto exclusive = [&] {
        const int fd = ::open(sim.PtyPath().c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) {
            EXPECT_EQ(errno, EBUSY) << std::strerror(errno);
            return errno == EBUSY ? 1 : -1;
        }
        int on = -1;
        EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &on), 0);
        ::close(fd);
        return on;
    };
    auto client = std::make_unique<PtyClient>(sim.LinkPath());
    const int leaver = ::open(sim.PtyPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(leaver, 0);
    ASSERT_EQ(::ioctl(leaver, TIOCEXCL), 0);
    ::close(leaver);
    // A round trip: the simulator saw that close before it read this line.
    EXPECT_EQ(Ask(*client, "*IDN?"), kIdn);
    EXPECT_EQ(exclusive(), 1) << "cleared while a client still had the terminal open";

    client.reset();
    ASSERT_TRUE(sim.WaitForTranscript("# exclusive mode (TIOCEXCL) ended with the last client's "
                                      "close\n",
                                      5s))
        << sim.Transcript();
    EXPECT_EQ(exclusive(), 0);
    PtyClient next(sim.LinkPath());
    EXPECT_EQ(Ask(next, "*IDN?"), kIdn);
}

TEST(SimulatorPtyTest, TranscriptShowsEveryLineAndReply) {
    SimulatorProcess sim({});
    PtyClient client(sim.LinkPath());
    Ask(client, "*IDN?");
    client.Write("TRIG:COUN 2\n");
    Ask(client, "TRIG:COUN?");
    ASSERT_TRUE(sim.WaitForTranscript("< +2.0000000E+00\n", 5s)) << sim.Transcript();
    EXPECT_EQ(sim.Transcript(),
              "> *IDN?\n< " + kIdn + "> TRIG:COUN 2\n> TRIG:COUN?\n< +2.0000000E+00\n");
}

TEST(SimulatorPtyTest, LogTimesBeginEachTranscriptLineAndItsReadersStillReadIt) {
    // The times as text compare as the times do.
    const auto utc = [](std::chrono::system_clock::time_point t) {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
        std::tm fields{};
        ::gmtime_r(&seconds, &fields);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
        return std::string(text);
    };
    const std::string before = utc(std::chrono::system_clock::now());
    SimulatorProcess sim({"--log-times"});
    PtyClient client(sim.LinkPath());
    Ask(client, "*IDN?");
    client.Write("TRIG:COUN 2\n");
    Ask(client, "TRIG:COUN?");
    ASSERT_TRUE(sim.WaitForTranscript("< +2.0000000E+00\n", 5s)) << sim.Transcript();
    const std::string after = utc(std::chrono::system_clock::now() + 1s);
    std::string unstamped;
    std::istringstream in(sim.Transcript());
    std::string previous;
    for (std::string line; std::getline(in, line);) {
        ASSERT_GT(line.size(), 25u) << line;
        const std::string stamp = line.substr(0, 24);
        EXPECT_EQ(stamp[10], 'T') << line;
        EXPECT_EQ(stamp.substr(19, 1) + stamp.substr(23), ".Z") << line;
        EXPECT_EQ(line[24], ' ') << line;
        EXPECT_GE(stamp, before) << line;
        EXPECT_LE(stamp, after) << line;
        EXPECT_GE(stamp, previous) << "in time order: " << line;
        previous = stamp;
        unstamped += line.substr(25) + "\n";
    }
    EXPECT_EQ(unstamped, "> *IDN?\n< " + kIdn + "> TRIG:COUN 2\n> TRIG:COUN?\n< +2.0000000E+00\n");
    EXPECT_EQ(sim_harness::ReceivedLines(sim.Transcript()),
              (std::vector<std::string>{"*IDN?", "TRIG:COUN 2", "TRIG:COUN?"}));
}

TEST(SimulatorPtyTest, PacesCommandsAndRepliesAtTheBaudRate) {
    SimulatorProcess sim({"--baud", "1200"});
    PtyClient client(sim.LinkPath());
    const auto start = std::chrono::steady_clock::now();
    client.Write("*IDN?\n");
    const PtyClient::Read first = client.ReadBytes(1, 5s);
    const double firstByte = SecondsSince(start);
    const PtyClient::Read rest = client.ReadLine(5s);
    const double lastByte = SecondsSince(start);
    ASSERT_EQ(first.bytes + rest.bytes, kIdn);
    // 6 command bytes, then the first reply byte: 7 × 10 bits at 1200 baud.
    EXPECT_GE(firstByte, 7 * 10 / 1200.0 - 0.002);
    EXPECT_GE(lastByte, static_cast<double>(6 + kIdn.size()) * 10 / 1200.0 - 0.002);
}

TEST(SimulatorPtyTest, DelayHoldsEveryReplyBack) {
    SimulatorProcess sim({"--delay-ms", "300"});
    PtyClient client(sim.LinkPath());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask(client, "*IDN?"), kIdn);
    EXPECT_GE(SecondsSince(start), 0.3);
}

TEST(SimulatorPtyTest, SilentNeverAnswersUntilTheFaultsAreCleared) {
    SimulatorProcess sim({"--silent"});
    PtyClient client(sim.LinkPath());
    client.Write("*IDN?\n");
    EXPECT_EQ(client.ReadLine(500ms).outcome, Outcome::Timeout);
    ASSERT_TRUE(sim.ClearFaults());
    EXPECT_EQ(Ask(client, "*IDN?"), kIdn);
}

TEST(SimulatorPtyTest, ClearingFaultsForgetsInputStillWaitingInTheTerminal) {
    // The first reply never ends, so nothing after it is acted on: the queries fill the
    // simulator's input buffer, then the terminal's. SIGUSR1 forgets all of them.
    SimulatorProcess sim({"--endless-line"});
    PtyClient client(sim.LinkPath());
    std::string queries;
    for (int i = 0; i < 1000; ++i) {
        queries += "*IDN?\n";
    }
    std::size_t written = 0;
    while (const std::size_t took = client.WriteSome(queries, 1s)) {
        written += took;
    }
    ASSERT_GT(written, std::size_t{8192}) << "more than its own buffer holds";
    ASSERT_TRUE(sim.ClearFaults());
    client.DropInput(); // the endless line's digits
    EXPECT_EQ(Ask(client, "*OPC?"), "1\n") << "a query written before the clear was answered";
}

TEST(SimulatorPtyTest, GarbageAnswersWithAnUnreadableLine) {
    SimulatorProcess sim({"--garbage"});
    PtyClient client(sim.LinkPath());
    const std::string reply = Ask(client, "*IDN?");
    EXPECT_EQ(reply.find("QV5318"), std::string::npos) << reply;
    EXPECT_EQ(reply.find('\n'), reply.size() - 1);
    client.Write("*CLS\n");
    EXPECT_EQ(client.ReadLine(200ms).outcome, Outcome::Timeout) << "commands still get nothing";
}

TEST(SimulatorPtyTest, EndlessLineNeverEnds) {
    SimulatorProcess sim({"--endless-line"});
    PtyClient client(sim.LinkPath());
    client.Write("*IDN?\n");
    const PtyClient::Read read = client.ReadBytes(200000, 10s);
    ASSERT_EQ(read.outcome, Outcome::Line) << read.bytes.size() << " bytes";
    EXPECT_TRUE(read.bytes.starts_with("QVLABS,QV5318,"));
    EXPECT_EQ(read.bytes.find('\n'), std::string::npos);
    ASSERT_TRUE(sim.ClearFaults());
}

TEST(SimulatorPtyTest, HangsUpAfterNLinesThenServesANewTerminal) {
    SimulatorProcess sim({"--hangup-after", "2"});
    {
        PtyClient client(sim.LinkPath());
        EXPECT_EQ(Ask(client, "*IDN?"), kIdn);
        client.Write("*CLS\n");
        client.Write("*IDN?\n");
        EXPECT_EQ(client.ReadLine(5s).outcome, Outcome::HangUp);
    }
    const std::optional<std::string> next = sim.WaitForNextPty(5s);
    ASSERT_TRUE(next); // the kernel may give the new terminal the old one's number
    EXPECT_EQ(std::filesystem::read_symlink(sim.LinkPath()), *next);
    PtyClient client(sim.LinkPath());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Ask(client, "*IDN?"), kIdn) << "the hang-up is spent";
    }
    // The transcript comes on standard error, apart from the new terminal's path.
    EXPECT_TRUE(sim.WaitForTranscript("# hang-up\n# serving " + *next + "\n", 5s))
        << sim.Transcript();
}

TEST(SimulatorPtyTest, PartialThenHangUpSendsHalfALine) {
    SimulatorProcess sim({"--partial-then-hangup"});
    {
        PtyClient client(sim.LinkPath());
        client.Write("*IDN?\n");
        const PtyClient::Read read = client.ReadLine(5s);
        EXPECT_EQ(read.outcome, Outcome::HangUp);
        EXPECT_EQ(read.bytes, kIdn.substr(0, (kIdn.size() - 1) / 2));
    }
    ASSERT_TRUE(sim.WaitForNextPty(5s));
    PtyClient client(sim.LinkPath());
    EXPECT_EQ(Ask(client, "*IDN?"), kIdn);
}

TEST(SimulatorPtyTest, StopsReadingWhileItsRepliesAreNotReadAndLosesNoQuery) {
    SimulatorProcess sim({});
    PtyClient client(sim.LinkPath());
    // Queries, never a reply read: once its input buffer and the terminal's are full, the
    // terminal takes nothing more. Were it to keep reading, far more would go in.
    std::string queries;
    for (int i = 0; i < 1000; ++i) {
        queries += "*IDN?\n";
    }
    constexpr std::size_t kFarMore = 4 << 20;
    std::size_t written = 0;
    while (written < kFarMore) {
        const std::size_t took = client.WriteSome(queries.substr(written % queries.size()), 1s);
        if (took == 0) {
            break;
        }
        written += took;
    }
    ASSERT_LT(written, kFarMore) << "it kept reading: memory grows with what a client writes";

    // Reading the replies lets it go on: every whole query is answered, in order.
    std::string expected;
    for (std::size_t i = 0; i < written / 6; ++i) {
        expected += kIdn;
    }
    const PtyClient::Read replies = client.ReadBytes(expected.size(), 60s);
    ASSERT_EQ(replies.bytes.size(), expected.size()) << written << " bytes written";
    EXPECT_TRUE(replies.bytes == expected) << "replies lost, doubled or out of order";
    client.Write(std::string("*IDN?\n").substr(written % 6));
    EXPECT_EQ(client.ReadLine(5s).bytes, kIdn) << "the last query, finished now";
}

TEST(SimulatorPtyTest, StopsOnSigtermSigintOrSighupAndRemovesItsLink) {
    // SIGHUP comes when the terminal the simulator was started from closes: a link left
    // behind would point at a /dev/pts number the next login may get.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SimulatorProcess sim({});
        const std::string link = sim.LinkPath();
        EXPECT_EQ(sim.Stop(signal), 0) << strsignal(signal);
        EXPECT_FALSE(std::filesystem::is_symlink(link)) << strsignal(signal);
    }
}

TEST(SimulatorPtyTest, HelpAndVersionOnStandardOutputBadCommandLinesOnStandardError) {
    const Finished help = RunToEnd("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: qv5318-sim [OPTION]...\n")) << help.out;
    EXPECT_NE(help.out.find("--partial-then-hangup"), std::string::npos);
    EXPECT_EQ(help.err, "");

    struct Case {
        const char* arguments;
        int status;
        std::string out;         // exactly
        std::string errContains; // and, when not empty, the hint to --help
    };
    const std::vector<Case> cases{
        {"-h", 0, help.out, ""},
        {"--version", 0, "qv5318-sim (Pyrova) " PYROVA_VERSION "\n", ""},
        {"-V", 0, "qv5318-sim (Pyrova) " PYROVA_VERSION "\n", ""},
        {"--version --help", 0, help.out, ""},
        {"--baud fast", 2, "", "qv5318-sim: option --baud got 'fast'; it must be a whole number"},
        {"--bogus", 2, "", "qv5318-sim: unknown option '--bogus'"},
        {"-x", 2, "", "qv5318-sim: unknown option '-x'"},
        {"stray", 2, "", "qv5318-sim: unexpected argument 'stray'"},
        {"--version=2", 2, "", "qv5318-sim: option --version takes no value"},
        {"--help >/dev/full", 1, "", "qv5318-sim: cannot write to standard output"},
        // Serving, it must tell the terminal's path: when it cannot, it stops at once.
        {">/dev/full", 1, "", "qv5318-sim: cannot write the terminal's path /dev/pts/"},
        {">&-", 1, "", "qv5318-sim: standard output is closed, so nobody would learn"},
        // What the terminal would act on comes back escaped, and a long argument only in part.
        {"\"$(printf -- '--bo\\033]0;owned\\007gus')\"", 2, "",
         "qv5318-sim: unknown option '--bo\\x1B]0;owned\\x07gus'\n"},
        {"--baud \"$(printf '%0100000d' 7)\"", 2, "",
         "qv5318-sim: option --baud got '" + std::string(30, '0') + "..." + std::string(30, '0') +
             "7'; it must be"},
    };
    for (const Case& c : cases) {
        const Finished run = RunToEnd(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_EQ(run.out, c.out) << c.arguments;
        if (c.errContains.empty()) {
            EXPECT_EQ(run.err, "") << c.arguments;
            continue;
        }
        EXPECT_TRUE(run.err.starts_with(c.errContains)) << c.arguments << ": " << run.err;
        if (c.status == 2) {
            EXPECT_TRUE(run.err.ends_with("\nTry 'qv5318-sim --help' for more information.\n"))
                << run.err;
        }
    }
}
