// qv5318-sim --listen: the line served on TCP beside its pseudo-terminal, one client at a time,
// with the hang-up faults ending the connection.
#include "PtyClient.h"
#include "ShellCommand.h"
#include "SimulatorProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using sim_harness::PtyClient;
using sim_harness::SimulatorProcess;

namespace {

const std::string kIdn = "QVLABS,QV5318,SIM005318,1.0.0\n";

int PortOf(const std::string& url) {
    return std::stoi(url.substr(url.rfind(':') + 1));
}

// A bare TCP client of the simulator's line.
class TcpClient {
public:
    explicit TcpClient(int port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 ||
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
        }
    }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;
    ~TcpClient() { ::close(m_fd); }

    void Write(const std::string& bytes) {
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    struct Read {
        bool ended = false; // the simulator closed the connection
        std::string bytes;  // up to and including one LF
    };
    Read ReadLine(std::chrono::milliseconds timeout) {
        Read read;
        const auto until = std::chrono::steady_clock::now() + timeout;
        char c = 0;
        while (read.bytes.empty() || read.bytes.back() != '\n') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd waiting{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) != 1) {
                break;
            }
            if (::recv(m_fd, &c, 1, 0) != 1) {
                read.ended = true;
                break;
            }
            read.bytes += c;
        }
        return read;
    }

private:
    int m_fd;
};

std::string Ask(TcpClient& client, const std::string& line) {
    client.Write(line + "\n");
    return client.ReadLine(5s).bytes;
}

TEST(SimulatorTcpTest, ServesTheLineOnTcpBesideItsTerminal) {
    SimulatorProcess sim({"--listen", "0"});
    ASSERT_TRUE(sim.SocketUrl().starts_with("socket://127.0.0.1:")) << sim.SocketUrl();
    {
        TcpClient client(PortOf(sim.SocketUrl()));
        EXPECT_EQ(Ask(client, "*IDN?"), kIdn);
        client.Write("*ESE 42;*ESE?\n");
        EXPECT_EQ(client.ReadLine(5s).bytes, "42\n");
    }
    // The terminal is the same line: the instrument kept its state, and answers there too once
    // the network client has gone.
    ASSERT_TRUE(sim.WaitForTranscript("# network client left\n", 5s)) << sim.Transcript();
    PtyClient pty(sim.LinkPath());
    pty.Write("*ESE?\n");
    EXPECT_EQ(pty.ReadLine(5s).bytes, "42\n");
    EXPECT_TRUE(sim.WaitForTranscript("# network client 127.0.0.1:", 5s)) << sim.Transcript();
}

TEST(SimulatorTcpTest, TurnsASecondClientAwayWhileTheFirstHoldsTheLine) {
    SimulatorProcess sim({"--listen", "127.0.0.1:0"});
    const int port = PortOf(sim.SocketUrl());
    TcpClient first(port);
    EXPECT_EQ(Ask(first, "*IDN?"), kIdn);
    {
        TcpClient second(port);
        const TcpClient::Read read = second.ReadLine(5s);
        EXPECT_TRUE(read.ended);
        EXPECT_EQ(read.bytes, "");
    }
    EXPECT_TRUE(sim.WaitForTranscript("turned away: the line has one already\n", 5s));
    EXPECT_EQ(Ask(first, "*IDN?"), kIdn) << "the first keeps the line";
}

TEST(SimulatorTcpTest, AHangUpEndsTheConnectionAndTheNextClientIsServed) {
    SimulatorProcess sim({"--listen", "0", "--hangup-after", "1"});
    const int port = PortOf(sim.SocketUrl());
    {
        TcpClient client(port);
        EXPECT_EQ(Ask(client, "*IDN?"), kIdn);
        client.Write("*IDN?\n");
        const TcpClient::Read read = client.ReadLine(5s);
        EXPECT_TRUE(read.ended);
        EXPECT_EQ(read.bytes, "");
    }
    ASSERT_TRUE(sim.WaitForNextPty(5s)) << "the terminal hangs up as well";
    TcpClient again(port);
    EXPECT_EQ(Ask(again, "*IDN?"), kIdn) << "the hang-up is spent";
}

TEST(SimulatorTcpTest, PartialThenHangUpSendsHalfALineThenEndsTheConnection) {
    SimulatorProcess sim({"--listen", "0", "--partial-then-hangup"});
    TcpClient client(PortOf(sim.SocketUrl()));
    client.Write("*IDN?\n");
    const TcpClient::Read read = client.ReadLine(10s);
    EXPECT_TRUE(read.ended);
    EXPECT_EQ(read.bytes, kIdn.substr(0, (kIdn.size() - 1) / 2));
}

TEST(SimulatorTcpTest, ServingEveryInterfaceWarnsThatAnyoneMayDriveTheInstrument) {
    SimulatorProcess sim({"--listen", "0.0.0.0:0"});
    EXPECT_TRUE(
        sim.WaitForTranscript("qv5318-sim: warning: serving the line on socket://0.0.0.0:", 10s))
        << sim.Transcript();
    EXPECT_TRUE(sim.WaitForTranscript(
        "anyone who can reach it can drive the simulated instrument. Give --listen "
        "127.0.0.1:PORT to serve this machine alone.\n",
        10s));
}

TEST(SimulatorTcpTest, APortInUseIsAFailureToServe) {
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const test_files::ShellRun run =
        test_files::RunShell(test_files::ShellQuoted(sim_harness::SimulatorExecutable()) +
                             " --listen 127.0.0.1:" + port + " 2>&1 >/dev/null");
    ::close(taken);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "qv5318-sim: cannot listen on socket://127.0.0.1:" + port +
                           ": Address already in use\n");
}

} // namespace
