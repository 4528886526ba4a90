// Every personality of the simulated instrument against Pyrova's whole sequence (open, Setup
// Scan, two Start Scans, close, open again), without a fault and with each failure an
// instrument can give it: a setting it refuses, a fetch it refuses, an over-range channel. Each
// row says which call fails, with what status and words, within what time; every other call
// must succeed. Times have margins of several times what the calls take on a busy host.
#include "PyrovaCalls.h"
#include "SimulatorProcess.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace pyrova_calls;
using sim_harness::Asrl1;
using sim_harness::SimulatorProcess;

namespace {

struct Personality {
    const char* name;
    std::vector<std::string> flags;
};

const Personality kPersonalities[] = {
    {"Fixed", {}},
    {"CommandErrorAbortsLine", {"--abort-on-command-error"}},
    {"AnyErrorAbortsLine", {"--abort-on-error"}},
    {"ErrorReplies", {"--error-replies"}},
    {"ShortReadings", {"--short-readings"}},
    {"CrLf", {"--crlf"}},
};

enum class Failure { None, RefusedSetting, RefusedFetch, OverRangeChannel };

struct FailureCase {
    const char* name;
    Failure failure;
    std::vector<std::string> flags;
};

const FailureCase kFailures[] = {
    {"NoFailure", Failure::None, {}},
    {"RefusedSetting", Failure::RefusedSetting, {"--unknown-header", "ROUT:CHAN:DEL"}},
    {"RefusedFetch", Failure::RefusedFetch, {"--unknown-header", "FETC"}},
    {"OverRangeChannel", Failure::OverRangeChannel, {"--open", "105"}},
};

// Setup Scan's step that sets the channel delay (ROUT:CHAN:DEL).
constexpr int kChannelDelayStep = 14;

// The slowest a call may be: a refused line on an instrument that gives it no reply costs its
// reply timeout (2 s) twice, once for the line and once for the resend that proves the refusal.
constexpr auto kCallBound = 10s;
constexpr auto kSetupBound = 15s;
// Pyrova's scan on the simulated instrument: 10 readings of 10 ms delay and 20 ms integration.
constexpr auto kScanSeconds = 300ms;

struct Row {
    Personality personality;
    FailureCase failure;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.personality.name << "/" << row.failure.name;
}

std::vector<Row> Matrix() {
    std::vector<Row> rows;
    for (const Personality& p : kPersonalities) {
        for (const FailureCase& f : kFailures) {
            rows.push_back({p, f});
        }
    }
    return rows;
}

template <class Call> std::pair<ViStatus, std::chrono::milliseconds> Timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    const ViStatus status = call();
    return {status, std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)};
}

// The instrument's refusal, as the failing call's message must carry it: its own number, the
// call's line, and not the words of a timeout.
void ExpectRefusal(const std::string& message, const char* line, const std::string& context) {
    EXPECT_NE(message.find("-113"), std::string::npos) << context << message;
    EXPECT_NE(message.find("Undefined header"), std::string::npos) << context << message;
    EXPECT_NE(message.find(line), std::string::npos) << context << message;
    EXPECT_EQ(message.find("Timeout"), std::string::npos) << context << message;
    EXPECT_EQ(message.find("did not answer"), std::string::npos) << context << message;
}

class ConformanceTest : public ::testing::TestWithParam<Row> {};

TEST_P(ConformanceTest, PyrovasSequenceGivesEachCallItsOwnStatusInTime) {
    const Row& row = GetParam();
    std::vector<std::string> flags{"--noise", "0", "--drift", "0", "--temperature", "101=50"};
    flags.insert(flags.end(), row.personality.flags.begin(), row.personality.flags.end());
    flags.insert(flags.end(), row.failure.flags.begin(), row.failure.flags.end());
    SimulatorProcess sim(flags, Asrl1::PointAtLink);
    const Failure failure = row.failure.failure;

    ViSession session = VI_NULL;
    const auto [opened, openTook] = Timed([&] { return Initialize(&session); });
    ASSERT_EQ(opened, VI_SUCCESS) << Message(session, opened) << "\n" << sim.Transcript();
    EXPECT_LE(openTook, kCallBound);

    const auto setupStart = std::chrono::steady_clock::now();
    for (const StepStatus& step : SetupScan(session)) {
        const bool refused = failure == Failure::RefusedSetting && step.step == kChannelDelayStep;
        const std::string context = "step " + std::to_string(step.step) + ": ";
        if (refused) {
            EXPECT_EQ(step.status, IVI_ERROR_INSTRUMENT_STATUS) << context << sim.Transcript();
            ExpectRefusal(Message(session, step.status), "ROUT:CHAN:DEL", context);
        } else {
            EXPECT_EQ(step.status, VI_SUCCESS) << context << Message(session, step.status) << "\n"
                                               << sim.Transcript();
        }
    }
    EXPECT_LE(std::chrono::steady_clock::now() - setupStart, kSetupBound);

    for (int scan = 1; scan <= 2; ++scan) {
        const std::string context = "scan " + std::to_string(scan) + ": ";
        const auto [started, startTook] = Timed([&] { return QV5318_Initiate(session); });
        EXPECT_EQ(started, VI_SUCCESS) << context << Message(session, started);
        EXPECT_LE(startTook, kCallBound) << context;
        std::vector<ViReal64> readings(kCapacity, 0.0);
        ViInt32 count = -1;
        const auto [fetched, fetchTook] = Timed([&] {
            return QV5318_FetchMultiPoint(session, kFetchMs, kCapacity, readings.data(), &count);
        });
        EXPECT_LE(fetchTook, kCallBound) << context;
        switch (failure) {
        case Failure::None:
        case Failure::RefusedSetting:
            EXPECT_EQ(fetched, VI_SUCCESS) << context << Message(session, fetched) << "\n"
                                           << sim.Transcript();
            EXPECT_EQ(count, 10) << context;
            EXPECT_NEAR(readings[0], 50.0, 0.06) << context;
            break;
        case Failure::RefusedFetch:
            EXPECT_EQ(fetched, IVI_ERROR_INSTRUMENT_STATUS) << context << sim.Transcript();
            ExpectRefusal(Message(session, fetched), "FETC?", context);
            // The refusal may come before the scan has ended, and an INIT during a scan is
            // ignored (-213). The scan began before the fetch was answered and takes 0.3 s on
            // the real clock, so it is over once this wait is, however busy the host.
            std::this_thread::sleep_for(kScanSeconds * 2);
            break;
        case Failure::OverRangeChannel:
            EXPECT_EQ(fetched, IVIDMM_WARN_OVER_RANGE)
                << context << Message(session, fetched) << "\n"
                << sim.Transcript();
            EXPECT_EQ(count, 10) << context;
            EXPECT_TRUE(std::isnan(readings[4])) << context << readings[4];
            EXPECT_NEAR(readings[0], 50.0, 0.06) << context;
            break;
        }
    }
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);

    ViSession again = VI_NULL;
    const auto [reopened, reopenTook] = Timed([&] { return Initialize(&again); });
    EXPECT_EQ(reopened, VI_SUCCESS) << Message(again, reopened) << "\n" << sim.Transcript();
    EXPECT_LE(reopenTook, kCallBound);
    if (again != VI_NULL) {
        QV5318_close(again);
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, ConformanceTest, ::testing::ValuesIn(Matrix()),
                         [](const ::testing::TestParamInfo<Row>& param) {
                             return std::string(param.param.personality.name) + "_" +
                                    param.param.failure.name;
                         });

} // namespace
