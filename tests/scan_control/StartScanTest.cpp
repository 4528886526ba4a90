// Starting the scan, fetching it and listing ten rows per press.
#include "ScanDialogFixture.h"

#include <cmath>
#include <limits>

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

class StartScanTest : public ScanDialogTest {
protected:
    void SetUp() override {
        ScanDialogTest::SetUp();
        dialog.OnInitializeDevice();
        dialog.OnSetupScan();
        Driver().Reset();
        dialog.requests.clear();
    }
};

TEST_F(StartScanTest, InitiatesThenFetchesIntoTheReadingsBuffer) {
    Driver().SetStatus("QV5318_Initiate", VI_ERROR_TMO); // not examined: the fetch still runs
    Driver().QueueFetch({IVIDMM_ERROR_MAX_TIME_EXCEEDED, {}, 0});

    dialog.OnStartScan();

    ASSERT_EQ(Driver().Operations(),
              (std::vector<std::string>{"QV5318_Initiate", "QV5318_FetchMultiPoint"}));
    const auto& fetch = Driver().Calls()[1];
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
