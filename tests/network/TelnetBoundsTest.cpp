// What the driver holds of a telnet connection whose server floods and never reads: the
// answers queued for it and the data of the line's set-up stay within their bounds, and a
// request repeated gets no answer repeated.
#include "TelnetBytes.h"
#include "TelnetConnection.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace network_test;

using qv5318::LineBuffer;
using qv5318::TelnetConnection;

struct FloodCase {
    const char* name;
    std::string pattern;
    std::size_t maxAnswers; // what may queue up, however long the flood
    std::size_t maxData;    // what the line buffer may hold
};

void PrintTo(const FloodCase& c, std::ostream* os) {
    *os << c.name;
}

class Floods : public testing::TestWithParam<FloodCase> {};

TEST_P(Floods, HoldNoMoreThanTheirBoundsDuringSetUp) {
    const FloodCase& c = GetParam();
    TelnetConnection connection;
    LineBuffer buffer;
    std::string chunk;
    while (chunk.size() < 4096) {
        chunk += c.pattern;
    }
    std::size_t most = 0;
    // 8 MiB in reads of 4 KiB, none of the answers ever sent.
    for (std::size_t fed = 0; fed < 8u << 20; fed += chunk.size()) {
        connection.TakeIn(chunk, buffer);
        most = std::max(most, connection.AnswersSize());
        ASSERT_LE(buffer.Pending().size(), c.maxData);
    }
    EXPECT_LE(most, c.maxAnswers);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Floods,
    testing::Values(
        // Each turn changes the option's state and is answered, up to the queue's bound.
        FloodCase{"TogglesAnOptionItMayHave", Bytes({IAC, DO, 0, IAC, DONT, 0}),
                  TelnetConnection::kMaxAnswers, 0},
        FloodCase{"TogglesItsOwnOption", Bytes({IAC, WILL, 0, IAC, WONT, 0}),
                  TelnetConnection::kMaxAnswers, 0},
        // Refused once, then never answered again.
        FloodCase{"AsksForWhatIsRefused", Bytes({IAC, DO, 24, IAC, WILL, 1}), 6, 0},
        FloodCase{"AsksWhatIsAlreadySo", Bytes({IAC, WILL, 3}), 3, 0},
        FloodCase{"AsksForTheSignature", Bytes({IAC, SB, 44, 0, IAC, SE}),
                  TelnetConnection::kMaxAnswers, 0},
        FloodCase{"SendsNop", Bytes({IAC, 241}), 0, 0},
        FloodCase{"SendsDataWithoutALineEnd", "x", 0, TelnetConnection::kMaxSetUpData},
        FloodCase{"SendsDataBetweenRequests", Bytes({'a', 'b', IAC, DO, 24}), 3,
                  TelnetConnection::kMaxSetUpData}),
    [](const testing::TestParamInfo<FloodCase>& param) { return param.param.name; });

TEST(TelnetConnection, ReadingStopsWhileAnswersWaitAndResumesOnceTheyWent) {
    TelnetConnection connection;
    LineBuffer buffer;
    const std::string toggle = Bytes({IAC, DO, 0, IAC, DONT, 0});
    while (connection.MayRead()) {
        connection.TakeIn(toggle, buffer);
    }
    EXPECT_GE(connection.AnswersSize(), TelnetConnection::kAnswersHeldBack);
    connection.Answers().clear(); // sent
    EXPECT_TRUE(connection.MayRead());
    // Each answer says what the option's state became, in order.
    connection.TakeIn(Bytes({IAC, DO, 0}), buffer);
    EXPECT_EQ(connection.Answers(), Bytes({IAC, WILL, 0}));
}

TEST(TelnetConnection, TheLastDataOfTheSetUpAreKeptForItsMessage) {
    TelnetConnection connection;
    LineBuffer buffer;
    connection.TakeIn(std::string(TelnetConnection::kMaxSetUpData, 'x'), buffer);
    connection.TakeIn("login: ", buffer);
    EXPECT_EQ(buffer.Pending().size(), TelnetConnection::kMaxSetUpData);
    EXPECT_TRUE(buffer.Pending().ends_with("xlogin: "));
    // Once the line is up, data are replies: the line buffer's own limit holds them.
    connection.SetUpDone();
    connection.TakeIn(std::string(100, 'y'), buffer);
    EXPECT_EQ(buffer.Pending().size(), TelnetConnection::kMaxSetUpData + 100);
}

} // namespace
