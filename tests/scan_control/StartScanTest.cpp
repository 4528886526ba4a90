// Starting the scan, fetching it and listing ten rows per press.
#include "ScanControlFixture.h"

#include <cmath>
#include <limits>
#include <optional>

using recording_driver::Arg;
using recording_driver::FetchResult;

namespace {

std::vector<double> Ramp(double first, double step) {
    std::vector<double> values;
    for (int i = 0; i < 10; ++i) {
        values.push_back(first + step * i);
    }
    return values;
}

} // namespace

class StartScanTest : public ScanControlTest {
protected:
    void SetUp() override {
        ScanControlTest::SetUp();
        dialog.OnInitializeDevice();
        dialog.OnSetupScan();
        Driver().Reset();
        dialog.requests.clear();
    }
};

TEST_F(StartScanTest, InitiatesThenFetchesIntoTheReadingsBuffer) {
    Driver().SetStatus("QV5318_Initiate", VI_ERROR_TMO); // the fetch still runs
    Driver().QueueFetch({IVIDMM_ERROR_MAX_TIME_EXCEEDED, {}, 0});

    dialog.OnStartScan();

    ASSERT_EQ(Driver().Operations(),
              (std::vector<std::string>{"QV5318_Initiate", "QV5318_error_message",
                                        "QV5318_FetchMultiPoint"}));
    const auto& fetch = Driver().Calls()[2];
    EXPECT_EQ(fetch.args, (std::vector<Arg>{std::int64_t{recording_driver::Recorder::kFirstHandle},
                                            std::int64_t{60000}, std::int64_t{800},
                                            static_cast<const void*>(dialog.Readings().data()),
                                            std::int64_t{0}}))
        << "room for the whole buffer and a zeroed count";
    EXPECT_EQ(dialog.LastStatus(), IVIDMM_ERROR_MAX_TIME_EXCEEDED);
    EXPECT_EQ(dialog.Rows().size(), 10u) << "ten rows whatever the fetch returned";
    EXPECT_EQ(dialog.requests.back().kind, "refresh");
}

TEST_F(StartScanTest, EachPressAppendsTenRowsAfterTheExistingOnesUnsorted) {
    Driver().QueueFetch({VI_SUCCESS, Ramp(20.0, 0.5), 10});
    Driver().QueueFetch({VI_SUCCESS, Ramp(-5.0, -1.0), 10});
    Driver().QueueFetch({VI_SUCCESS, Ramp(1000.25, 100.0), 10});

    dialog.OnStartScan();
    dialog.OnStartScan();
    dialog.OnStartScan();

    const std::vector<std::string> rows = dialog.Rows();
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows[0], "  20.000");
    EXPECT_EQ(rows[9], "  24.500");
    EXPECT_EQ(rows[10], "  -5.000") << "a later, smaller reading stands below a larger one";
    EXPECT_EQ(rows[19], " -14.000");
    EXPECT_EQ(rows[20], "1000.250");
    EXPECT_EQ(rows[29], "1900.250");
}

TEST_F(StartScanTest, EntriesTheFetchDidNotDeliverShowThePlaceholder) {
    Driver().QueueFetch({VI_SUCCESS, Ramp(21.0, 1.0), 10});
    Driver().QueueFetch({IVI_ERROR_UNEXPECTED_RESPONSE, {30.125, 31.5, 32.0}, 3});

    dialog.OnStartScan();
    dialog.OnStartScan();

    const std::vector<std::string> rows = dialog.Rows();
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[10], "  30.125");
    EXPECT_EQ(rows[12], "  32.000");
    for (std::size_t i = 13; i < 20; ++i) {
        EXPECT_EQ(rows[i], "     ---") << "row " << i << " must not repeat the previous scan";
    }
    for (std::size_t i = 3; i < dialog.Readings().size(); ++i) {
        ASSERT_TRUE(std::isnan(dialog.Readings()[i])) << "stale value left at " << i;
    }
}

TEST_F(StartScanTest, ACountOutsideTheBufferIsClampedAndOverRangeIsMarked) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Driver().QueueFetch({IVIDMM_WARN_OVER_RANGE, {nan, 22.0}, 5000});
    Driver().QueueFetch({VI_SUCCESS, {22.0}, -3});

    dialog.OnStartScan();
    dialog.OnStartScan();

    const std::vector<std::string> rows = dialog.Rows();
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[0], "OVERLOAD");
    EXPECT_EQ(rows[1], "  22.000");
    EXPECT_EQ(rows[2], "OVERLOAD") << "reported but not written: still no reading";
    EXPECT_EQ(rows[10], "     ---") << "a negative count delivers nothing";
}

namespace {

// What one Start Scan shows in the status field, for what the driver did.
struct StartStatusCase {
    const char* name;
    ViStatus initiate;
    FetchResult fetch;
    // The status QV5318_error_message is asked about, with the held session; success: none.
    ViStatus reported;
    // The dialog's line after the driver's message, if the field shows anything.
    std::optional<Next> next;
    press_messages::Facts facts = {};
};

void PrintTo(const StartStatusCase& c, std::ostream* out) {
    *out << c.name;
}

std::string DefaultMessage(ViStatus status, const char* failedCall) {
    return "status " + std::to_string(status) + " on session " +
           std::to_string(recording_driver::Recorder::kFirstHandle) + " after " + failedCall;
}

} // namespace

class StartStatusTest : public StartScanTest,
                        public ::testing::WithParamInterface<StartStatusCase> {};

TEST_P(StartStatusTest, ShowsTheFirstFailureOrNothing) {
    const StartStatusCase& c = GetParam();
    dialog.SetStatusText("an older failure"); // gone after every press, shown or cleared
    Driver().SetStatus("QV5318_Initiate", c.initiate);
    Driver().QueueFetch(c.fetch);

    dialog.OnStartScan();

    const auto messages = CallsOf("QV5318_error_message");
    std::string detail;
    if (c.reported == VI_SUCCESS) {
        EXPECT_TRUE(messages.empty());
    } else {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].args,
                  (std::vector<Arg>{std::int64_t{recording_driver::Recorder::kFirstHandle},
                                    std::int64_t{c.reported}}));
        // The message is asked for before a later call can replace the driver's detail.
        detail = DefaultMessage(c.reported, c.initiate != VI_SUCCESS
                                                ? "call 0 (QV5318_Initiate)"
                                                : "call 1 (QV5318_FetchMultiPoint)");
    }
    const std::string expected = c.next ? Shown(Press::StartScan, *c.next, detail, c.facts) : "";
    EXPECT_EQ(dialog.StatusText(), expected);
    EXPECT_EQ(dialog.Rows().size(), 10u) << "the ten rows come whatever happened";
    EXPECT_EQ(dialog.requests.back(), (WindowRequest{"refresh", expected}))
        << "the field is refreshed once, after the rows";
}

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Outcomes, StartStatusTest,
    ::testing::Values(
        StartStatusCase{
            "WholeSuccess", VI_SUCCESS, {VI_SUCCESS, Ramp(20.0, 1.0), 10}, VI_SUCCESS, {}},
        StartStatusCase{
            "MoreReadingsThanRows", VI_SUCCESS, {VI_SUCCESS, Ramp(20.0, 1.0), 20}, VI_SUCCESS, {}},
        StartStatusCase{"FetchTimesOut",
                        VI_SUCCESS,
                        {IVIDMM_ERROR_MAX_TIME_EXCEEDED, {}, 0},
                        IVIDMM_ERROR_MAX_TIME_EXCEEDED,
                        Next::Again},
        StartStatusCase{"FetchLosesTheLineAfterSomeReadings",
                        VI_SUCCESS,
                        {VI_ERROR_CONN_LOST, {21.0, 22.0}, 2},
                        VI_ERROR_CONN_LOST,
                        Next::Reopen},
        StartStatusCase{"OverRangeWarningNamesTheChannels",
                        VI_SUCCESS,
                        {IVIDMM_WARN_OVER_RANGE, {1, 2, kNaN, 4, 5, 6, kNaN, 8, 9, kNaN}, 10},
                        IVIDMM_WARN_OVER_RANGE,
                        Next::Overload,
                        {10, {103, 107, 110}}},
        StartStatusCase{"AWarningWithNoMarkedRow",
                        VI_SUCCESS,
                        {IVIDMM_WARN_OVER_RANGE, Ramp(1, 1), 10},
                        IVIDMM_WARN_OVER_RANGE,
                        Next::Again},
        StartStatusCase{"InitiateFailsFetchSucceeds",
                        VI_ERROR_TMO,
                        {VI_SUCCESS, Ramp(20.0, 1.0), 10},
                        VI_ERROR_TMO,
                        Next::Again},
        StartStatusCase{"InitiateRefusedAfterASetup",
                        IVI_ERROR_INSTRUMENT_STATUS,
                        {VI_SUCCESS, Ramp(20.0, 1.0), 10},
                        IVI_ERROR_INSTRUMENT_STATUS,
                        Next::SetupThenStart},
        StartStatusCase{"BothFailTheInitiateIsShown",
                        VI_ERROR_CONN_LOST,
                        {VI_ERROR_CONN_LOST, {}, 0},
                        VI_ERROR_CONN_LOST,
                        Next::Reopen},
        StartStatusCase{"ShortFetchWithSuccess",
                        VI_SUCCESS,
                        {VI_SUCCESS, {21.0, 22.0, 23.0}, 3},
                        VI_SUCCESS,
                        Next::FewerReadings,
                        {3, {}}},
        StartStatusCase{"ShortFetchTheDriverCaught",
                        VI_SUCCESS,
                        {IVI_ERROR_UNEXPECTED_RESPONSE, {21.0, 22.0, 23.0}, 3},
                        IVI_ERROR_UNEXPECTED_RESPONSE,
                        Next::FewerReadings,
                        {3, {}}},
        StartStatusCase{"GarbledWithNoReading",
                        VI_SUCCESS,
                        {IVI_ERROR_UNEXPECTED_RESPONSE, {}, 0},
                        IVI_ERROR_UNEXPECTED_RESPONSE,
                        Next::Again},
        StartStatusCase{"NoReadingWithSuccess",
                        VI_SUCCESS,
                        {VI_SUCCESS, {}, 0},
                        VI_SUCCESS,
                        Next::FewerReadings,
                        {0, {}}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
