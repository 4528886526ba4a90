// Hostile RFC 2217 servers that flood and never read: every call ends within its own timeout,
// and what the driver holds for the connection stays small, during the line's set-up and once
// it is up.
#include "FloodingServer.h"
#include "NetworkFixture.h"
#include "NetworkTransport.h"
#include "TelnetBytes.h"
#include "TelnetConnection.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace network_test;
using qv5318::Deadline;
using qv5318::IoError;
using qv5318::LineKind;
using qv5318::NetworkTransport;
using qv5318::TelnetConnection;

// Several times what the call may take on two busy cores; a driver that reads on while the
// flood lasts takes the flood's 30 s.
constexpr auto kMargin = 4000ms;

// Whether `took` ms is within `wait` and the margin.
bool WithinTimeout(double took, std::chrono::milliseconds wait) {
    return took < static_cast<double>((wait + kMargin).count());
}

struct Flood {
    const char* name;
    std::string pattern;
};

void PrintTo(const Flood& flood, std::ostream* os) {
    *os << flood.name;
}

const std::vector<Flood> kFloods = {
    {"TogglesAnOptionItMayHave", Bytes({IAC, DO, 0, IAC, DONT, 0})},
    {"TogglesItsOwnOption", Bytes({IAC, WILL, 0, IAC, WONT, 0})},
    {"AsksForWhatIsRefused", Bytes({IAC, DO, 24, IAC, WILL, 1})},
    {"AsksForTheSignature", Bytes({IAC, 250, 44, 0, IAC, 240})},
    {"SendsNop", Bytes({IAC, NOP})},
    {"SendsDataWithoutALineEnd", std::string(4096, 'x')},
};

class FloodDuringSetUp : public testing::TestWithParam<Flood> {};

TEST_P(FloodDuringSetUp, TheOpenEndsWithinItsTimeout) {
    FloodingServer server(GetParam().pattern, FloodingServer::Start::AtOnce);
    const auto start = std::chrono::steady_clock::now();
    const qv5318::NetworkOpen opened = NetworkTransport::Open(
        NetworkPort(LineKind::Rfc2217, "127.0.0.1", server.Port(), 115200), 300ms);
    const double took = MsSince(start);
    EXPECT_TRUE(server.WaitUntilFlooding(10s));
    EXPECT_EQ(opened.status, VI_ERROR_TMO) << opened.detail;
    EXPECT_EQ(opened.transport, nullptr);
    EXPECT_TRUE(WithinTimeout(took, 300ms)) << took << " ms";
}

INSTANTIATE_TEST_SUITE_P(Table, FloodDuringSetUp, testing::ValuesIn(kFloods),
                         [](const auto& param) { return std::string(param.param.name); });

class FloodOnceUp : public testing::TestWithParam<Flood> {};

TEST_P(FloodOnceUp, EachReadEndsWithinItsTimeoutHoldingLittle) {
    FloodingServer server(GetParam().pattern, FloodingServer::Start::AfterSetUp);
    qv5318::NetworkOpen opened = NetworkTransport::Open(
        NetworkPort(LineKind::Rfc2217, "127.0.0.1", server.Port(), 115200), 5000ms);
    ASSERT_EQ(opened.status, VI_SUCCESS) << opened.detail;
    for (int read = 0; read < 3; ++read) {
        std::string line;
        const auto start = std::chrono::steady_clock::now();
        const qv5318::IoResult io = opened.transport->ReadLine(line, Deadline::After(200ms));
        const double took = MsSince(start);
        EXPECT_TRUE(io.error == IoError::Timeout || io.error == IoError::TooLong)
            << static_cast<int>(io.error);
        EXPECT_TRUE(WithinTimeout(took, 200ms)) << took << " ms";
        // Answers held back and a line's worth of data at most.
        EXPECT_LE(opened.transport->HeldBytes(),
                  TelnetConnection::kMaxAnswers + qv5318::kMaxReplyBytes + 64 * 1024);
    }
    const auto start = std::chrono::steady_clock::now();
    const qv5318::IoResult written = opened.transport->Write("*IDN?\n", Deadline::After(200ms));
    EXPECT_TRUE(WithinTimeout(MsSince(start), 200ms));
    EXPECT_TRUE(written.Ok() || written.error == IoError::Timeout) << written.sysErrno;
    EXPECT_TRUE(server.WaitUntilFlooding(10s));
}

INSTANTIATE_TEST_SUITE_P(Table, FloodOnceUp, testing::ValuesIn(kFloods),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
