// A press that succeeds wholly clears the message an earlier failure left; a success after a
// success leaves the status field alone.
#include "ScanControlFixture.h"

#include <algorithm>
#include <functional>

namespace {

using recording_driver::Recorder;

struct ClearingCase {
    const char* name;
    std::function<void(HeadlessScanDialog&)> press;
    // Makes the next press fail; the presses after it succeed.
    std::function<void(Recorder&)> failNextPress;
    // Whether the press asks for a refresh even when it leaves the status field alone.
    bool alwaysRefreshes;
};

void PrintTo(const ClearingCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<double> TenReadings() {
    return std::vector<double>(10, 21.5);
}

std::size_t Refreshes(const HeadlessScanDialog& dialog) {
    return static_cast<std::size_t>(
        std::count_if(dialog.requests.begin(), dialog.requests.end(),
                      [](const WindowRequest& request) { return request.kind == "refresh"; }));
}

} // namespace

class ClearingTest : public ScanControlTest, public ::testing::WithParamInterface<ClearingCase> {};

TEST_P(ClearingTest, ASuccessClearsAnEarlierFailureAndASecondSuccessTouchesNothing) {
    const ClearingCase& c = GetParam();
    dialog.OnInitializeDevice();
    dialog.OnSetupScan();
    c.failNextPress(Driver());
    dialog.requests.clear();

    c.press(dialog);
    ASSERT_NE(dialog.StatusText(), "") << "the failing press shows why";
    dialog.requests.clear();

    c.press(dialog);
    EXPECT_EQ(dialog.StatusText(), "");
    EXPECT_EQ(Refreshes(dialog), 1u);
    EXPECT_NE(
        std::find(dialog.requests.begin(), dialog.requests.end(), WindowRequest{"refresh", ""}),
        dialog.requests.end());
    dialog.requests.clear();

    c.press(dialog);
    EXPECT_EQ(dialog.StatusText(), "");
    EXPECT_EQ(Refreshes(dialog), c.alwaysRefreshes ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, ClearingTest,
    ::testing::Values(ClearingCase{"InitializeDevice",
                                   [](HeadlessScanDialog& d) { d.OnInitializeDevice(); },
                                   [](Recorder& r) {
                                       r.QueueOpen({VI_ERROR_TMO, VI_NULL, true});
                                   },
                                   false},
                      ClearingCase{"SetupScan", [](HeadlessScanDialog& d) { d.OnSetupScan(); },
                                   [](Recorder& r) {
                                       r.QueueStatuses("QV5318_ConfigureThermocouple",
                                                       {IVI_ERROR_INSTRUMENT_STATUS});
                                   },
                                   false},
                      ClearingCase{"StartScan", [](HeadlessScanDialog& d) { d.OnStartScan(); },
                                   [](Recorder& r) {
                                       r.QueueFetch({VI_ERROR_CONN_LOST, {}, 0});
                                       for (int i = 0; i < 2; ++i) {
                                           r.QueueFetch({VI_SUCCESS, TenReadings(), 10});
                                       }
                                   },
                                   true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A lost connection ends the session: Setup Scan and Start Scan say which button opens the
// port again. Other failures keep the driver's words alone.
TEST_F(ScanControlTest, ALostConnectionSaysHowToGetItBack) {
    struct HintCase {
        ViStatus status;
        bool hint;
    };
    const HintCase cases[] = {
        {VI_ERROR_CONN_LOST, true}, {VI_ERROR_TMO, false}, {IVI_ERROR_INSTRUMENT_STATUS, false}};
    dialog.OnInitializeDevice();
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string driverText = "QV5318: status " + std::to_string(c.status);
        Driver().SetMessage(driverText);
        const std::string expected = driverText + (c.hint ? kReconnectHint : "");

        Driver().QueueStatuses("QV5318_ConfigureTrigger", {c.status});
        dialog.OnSetupScan();
        EXPECT_EQ(dialog.StatusText(), expected) << "Setup Scan";

        Driver().QueueFetch({c.status, {}, 0});
        dialog.OnStartScan();
        EXPECT_EQ(dialog.StatusText(), expected) << "Start Scan, failed fetch";

        Driver().QueueStatuses("QV5318_Initiate", {c.status});
        Driver().QueueFetch({VI_SUCCESS, TenReadings(), 10});
        dialog.OnStartScan();
        EXPECT_EQ(dialog.StatusText(), expected) << "Start Scan, failed start";
    }
}

// Start Scan stays enabled after a new Initialize Device, whose reset undid Setup Scan's work:
// readings taken then are not of the thermocouple scan, and the status field says so until
// Setup Scan has run again.
TEST_F(ScanControlTest, StartScanAfterANewOpenWithoutSetupSaysTheReadingsAreNotOfTheScan) {
    const std::string notSetUp = "Setup Scan has not run since Initialize Device reset the "
                                 "instrument: these readings use its reset settings, not the "
                                 "thermocouple setup. Press Setup Scan, then Start Scan.";
    dialog.OnInitializeDevice();
    dialog.OnSetupScan();
    Driver().QueueFetch({VI_SUCCESS, TenReadings(), 10});
    dialog.OnStartScan();
    ASSERT_EQ(dialog.StatusText(), "");

    dialog.OnInitializeDevice(); // e.g. after a lost connection
    ASSERT_EQ(dialog.StatusText(), "");
    for (int press = 0; press < 2; ++press) {
        Driver().QueueFetch({VI_SUCCESS, TenReadings(), 10});
        dialog.OnStartScan();
        EXPECT_EQ(dialog.StatusText(), notSetUp) << "press " << press;
    }
    EXPECT_EQ(dialog.Rows().size(), 30u) << "the rows come all the same";

    // A driver failure comes first: it is what happened.
    Driver().SetMessage("QV5318: lost");
    Driver().QueueFetch({VI_ERROR_CONN_LOST, {}, 0});
    dialog.OnStartScan();
    EXPECT_EQ(dialog.StatusText(), "QV5318: lost" + kReconnectHint);

    Driver().SetMessage("");
    dialog.OnSetupScan();
    Driver().QueueFetch({VI_SUCCESS, TenReadings(), 10});
    dialog.OnStartScan();
    EXPECT_EQ(dialog.StatusText(), "");
}

// Start Scan after a Setup Scan that failed: its readings come, and the setup's failure stays in
// view beside them until a Setup Scan goes through.
TEST_F(ScanControlTest, StartScanAfterAFailedSetupKeepsTheSetupFailureInView) {
    const std::string rejected = "QV5318: Instrument error detected. The instrument reported "
                                 "-224,\"Illegal parameter value\" for \"TEMP:TC:TYPE K\".";
    const std::string shown = "These readings follow a Setup Scan that failed, so they may not "
                              "be of the thermocouple setup. Setup Scan said: " +
                              rejected;
    dialog.OnInitializeDevice();
    Driver().QueueStatuses("QV5318_ConfigureThermocouple", {IVI_ERROR_INSTRUMENT_STATUS});
    Driver().SetMessage(rejected);
    dialog.OnSetupScan();
    ASSERT_EQ(dialog.StatusText(), rejected);
    Driver().SetMessage("");

    for (int press = 0; press < 2; ++press) {
        Driver().QueueFetch({VI_SUCCESS, TenReadings(), 10});
        dialog.OnStartScan();
        EXPECT_EQ(dialog.StatusText(), shown) << "press " << press;
    }
    EXPECT_EQ(dialog.Rows().size(), 20u);

    dialog.OnSetupScan(); // goes through this time
    EXPECT_EQ(dialog.StatusText(), "");
    Driver().QueueFetch({VI_SUCCESS, TenReadings(), 10});
    dialog.OnStartScan();
    EXPECT_EQ(dialog.StatusText(), "");
}
