// The qv5318-sim executable on its pseudo-terminal: announcing it, raw mode, reopening,
// pacing, the transcript, injected faults and stopping.
#include "PtyClient.h"
#include "SimulatorProcess.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>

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

// Runs the executable directly; returns its exit status and standard output.
std::pair<int, std::string> RunToEnd(const std::string& arguments) {
    const std::string command =
        std::string(sim_harness::SimulatorExecutable()) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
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
    EXPECT_NE(sim.Transcript().find("# hang-up\n"), std::string::npos);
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

TEST(SimulatorPtyTest, StopsOnSigtermAndRemovesItsLink) {
    SimulatorProcess sim({});
    const std::string link = sim.LinkPath();
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST(SimulatorPtyTest, HelpAndBadFlags) {
    const auto [helpStatus, help] = RunToEnd("--help");
    EXPECT_EQ(helpStatus, 0);
    EXPECT_NE(help.find("--partial-then-hangup"), std::string::npos);
    const auto [badStatus, bad] = RunToEnd("--baud fast");
    EXPECT_EQ(badStatus, 2);
    EXPECT_NE(bad.find("--baud"), std::string::npos) << bad;
}
