// Each injected fault of the simulated instrument against the driver, called as Pyrova calls
// it: the driver's documented status within its deadline, no crash, nothing written past the
// readings array, and a fresh open that works once the fault has cleared.
#include "ProtocolDoc.h"
#include "PyrovaCalls.h"
#include "SimulatorProcess.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace pyrova_calls;
using sim_harness::Asrl1;
using sim_harness::SimulatorProcess;

namespace {

enum class Stage { Open, Setup, Initiate, Fetch };

struct FaultCase {
    const char* name;
    std::vector<std::string> flags;
    Stage failsAt;
    ViStatus expected;
    std::chrono::milliseconds deadline; // the failing call returns within this
    bool hangsUp;                       // the simulator then serves a new terminal
    const char* messageNames = nullptr; // what the failing call's message must name
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// How many lines Pyrova's documented sequence sends before FETC?.
std::string LinesBeforeTheFetch() {
    const std::vector<std::string> lines = protocol_doc::PyrovaScanLines();
    const auto fetch = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(";FETC?;") != std::string::npos;
    });
    return std::to_string(fetch - lines.begin());
}

constexpr ViInt32 kGuarded = 8;
constexpr double kGuard = -12345.0;

class FaultTest : public ::testing::TestWithParam<FaultCase> {
protected:
    static std::vector<std::string> Flags(const FaultCase& c) {
        std::vector<std::string> flags{"--noise", "0", "--drift", "0", "--temperature", "101=50"};
        flags.insert(flags.end(), c.flags.begin(), c.flags.end());
        return flags;
    }

    // Runs Pyrova's calls up to the stage that should fail; returns that stage's status and
    // how long it took. Earlier stages must succeed.
    std::pair<ViStatus, std::chrono::milliseconds> RunUntil(Stage stage, ViSession& session) {
        auto timed = [](auto call) {
            const auto start = std::chrono::steady_clock::now();
            const ViStatus status = call();
            return std::make_pair(status, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start));
        };
        auto open = timed([&] { return Initialize(&session); });
        if (stage == Stage::Open || open.first != VI_SUCCESS) {
            return open;
        }
        if (stage == Stage::Setup) {
            // The first step that goes on the line meets the fault: the steps before it send
            // nothing when the instrument already holds their settings.
            return timed([&] {
                for (const StepStatus& step : SetupScan(session)) {
                    if (step.status != VI_SUCCESS) {
                        return step.status;
                    }
                }
                return ViStatus{VI_SUCCESS};
            });
        }
        SetupScan(session);
        auto initiate = timed([&] { return QV5318_Initiate(session); });
        if (stage == Stage::Initiate || initiate.first != VI_SUCCESS) {
            return initiate;
        }
        ViInt32 count = -1;
        auto fetch = timed([&] {
            return QV5318_FetchMultiPoint(session, kFetchMs, kGuarded, readings.data(), &count);
        });
        EXPECT_GE(count, 0);
        EXPECT_LE(count, kGuarded);
        return fetch;
    }

    std::vector<ViReal64> readings = std::vector<ViReal64>(kGuarded + 32, kGuard);
};

} // namespace

TEST_P(FaultTest, GivesItsDocumentedStatusInTimeThenAFreshOpenWorks) {
    const FaultCase& fault = GetParam();
    SimulatorProcess sim(Flags(fault), Asrl1::PointAtLink);

    ViSession session = VI_NULL;
    const auto [status, took] = RunUntil(fault.failsAt, session);
    EXPECT_EQ(status, fault.expected) << Message(session, status) << "\n" << sim.Transcript();
    EXPECT_LE(took, fault.deadline);
    const std::string message = Message(session, status);
    EXPECT_FALSE(message.empty());
    if (fault.messageNames != nullptr) {
        EXPECT_NE(message.find(fault.messageNames), std::string::npos) << message;
    }
    EXPECT_LT(message.size(), static_cast<std::size_t>(QV5318_ERROR_MESSAGE_SIZE));
    for (std::size_t guard = kGuarded; guard < readings.size(); ++guard) {
        ASSERT_EQ(readings[guard], kGuard) << "written past the array at " << guard;
    }
    if (session != VI_NULL) {
        QV5318_close(session);
    }

    if (fault.hangsUp) {
        ASSERT_TRUE(sim.WaitForNextPty(5s)) << sim.Transcript();
    }
    ASSERT_TRUE(sim.ClearFaults()) << sim.Transcript();
    ViSession fresh = VI_NULL;
    const ViStatus reopened = Initialize(&fresh);
    ASSERT_EQ(reopened, VI_SUCCESS) << Message(fresh, reopened) << "\n" << sim.Transcript();
    const FetchedScan again = ScanExpectingSuccess(fresh);
    EXPECT_EQ(again.count, 10);
    EXPECT_NEAR(again.readings[0], 50.0, 0.06);
    QV5318_close(fresh);
}

// The driver waits 2000 ms for a reply (plus its wire time) unless told otherwise.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"Silent", {"--silent"}, Stage::Open, VI_ERROR_TMO, 6s, false},
        FaultCase{"Garbage", {"--garbage"}, Stage::Open, IVI_ERROR_ID_QUERY_FAILED, 6s, false},
        FaultCase{"PartialThenHangup",
                  {"--partial-then-hangup"},
                  Stage::Open,
                  VI_ERROR_CONN_LOST,
                  6s,
                  true},
        FaultCase{"HangupDuringSetup",
                  {"--hangup-after", "2"},
                  Stage::Setup,
                  VI_ERROR_CONN_LOST,
                  6s,
                  true},
        FaultCase{"HangupDuringFetch",
                  {"--hangup-after", LinesBeforeTheFetch()},
                  Stage::Fetch,
                  VI_ERROR_CONN_LOST,
                  6s,
                  true},
        FaultCase{
            "DelayBeyondTheTimeout", {"--delay-ms", "3000"}, Stage::Open, VI_ERROR_TMO, 6s, false},
        FaultCase{"EndlessLine",
                  {"--endless-line"},
                  Stage::Open,
                  IVI_ERROR_UNEXPECTED_RESPONSE,
                  6s,
                  false},
        FaultCase{"OtherModel",
                  {"--idn-model", "XY9000"},
                  Stage::Open,
                  IVI_ERROR_ID_QUERY_FAILED,
                  6s,
                  false,
                  "XY9000"},
        // 100000 readings for a scan of 10: the fetch stops reading once the reply is longer
        // than the scan's readings can be, and nothing is written past the array.
        FaultCase{"FloodedFetch",
                  {"--flood-fetch", "100000"},
                  Stage::Fetch,
                  IVI_ERROR_UNEXPECTED_RESPONSE,
                  3s,
                  false,
                  "longer than"}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST(DelayTest, ADelayWithinTheTimeoutOnlySlowsTheScan) {
    SimulatorProcess sim(
        {"--noise", "0", "--drift", "0", "--temperature", "101=50", "--delay-ms", "150"},
        Asrl1::PointAtLink);
    ViSession session = VI_NULL;
    ASSERT_EQ(Initialize(&session), VI_SUCCESS);
    const FetchedScan scan = ScanExpectingSuccess(session);
    EXPECT_EQ(scan.count, 10);
    EXPECT_NEAR(scan.readings[0], 50.0, 0.06);
    QV5318_close(session);
}
