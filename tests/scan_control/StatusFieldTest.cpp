// A press that succeeds wholly clears the message an earlier failure left; a success after a
// success leaves the status field alone.
#include "ScanControlFixture.h"

#include <algorithm>
#include <functional>
#include <limits>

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

// The driver's words open the field as it wrote them, and one line of which button next follows.
// A lost connection has spent the session: the way on starts with Initialize Device. An
// instrument that refused the scan needs Setup Scan first.
TEST_F(ScanControlTest, EachFailureOpensWithTheDriversWordsAndOneLineOfWhichButtonFollows) {
    struct StatusCase {
        ViStatus status;
        Next setup; // after Setup Scan
        Next start; // after Start Scan
    };
    const StatusCase cases[] = {{VI_ERROR_CONN_LOST, Next::Reopen, Next::Reopen},
                                {VI_ERROR_TMO, Next::Again, Next::Again},
                                {IVI_ERROR_INSTRUMENT_STATUS, Next::Again, Next::SetupThenStart}};
    dialog.OnInitializeDevice();
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string driverText = "QV5318: status " + std::to_string(c.status);
        Driver().SetMessage(driverText);

        Driver().QueueStatuses("QV5318_ConfigureTrigger", {c.status});
        dialog.OnSetupScan();
        EXPECT_EQ(dialog.StatusText(), Shown(Press::SetupScan, c.setup, driverText))
            << "Setup Scan";

        Driver().QueueFetch({c.status, {}, 0});
        dialog.OnStartScan();
        EXPECT_EQ(dialog.StatusText(), Shown(Press::StartScan, c.start, driverText))
            << "Start Scan, failed fetch";

        Driver().QueueStatuses("QV5318_Initiate", {c.status});
        Driver().QueueFetch({VI_SUCCESS, TenReadings(), 10});
        dialog.OnStartScan();
        EXPECT_EQ(dialog.StatusText(), Shown(Press::StartScan, c.start, driverText))
            << "Start Scan, failed start";
    }
}

// Start Scan stays enabled after a new Initialize Device, whose reset undid Setup Scan's work:
// readings taken then are not of the thermocouple scan, and the status field says so until
// Setup Scan has run again. An instrument that refuses the scan then gets the same way on.
TEST_F(ScanControlTest, StartScanAfterANewOpenWithoutSetupSaysToPressSetupScan) {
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
        EXPECT_EQ(dialog.StatusText(), Shown(Press::StartScan, Next::ResetSettings, ""))
            << "press " << press;
    }
    EXPECT_EQ(dialog.Rows().size(), 30u) << "the rows come all the same";

    // The instrument refuses the initiate its reset settings conflict with: the way on is still
    // Setup Scan, and the instrument's own words follow.
    const std::string refused = "QV5318: The instrument refused: its settings are the reset's. "
                                "Configure the measurement, then start again: -221,\"Settings "
                                "conflict\" for \"INIT;:SYST:ERR?\".";
    Driver().SetMessage(refused);
    for (int press = 0; press < 2; ++press) {
        Driver().QueueStatuses("QV5318_Initiate", {IVI_ERROR_INSTRUMENT_STATUS});
        Driver().QueueFetch({IVI_ERROR_INSTRUMENT_STATUS, {}, 0});
        dialog.OnStartScan();
        EXPECT_EQ(dialog.StatusText(), Shown(Press::StartScan, Next::AfterReset, refused))
            << "press " << press;
    }

    // A failure of the driver's comes first: it is what happened.
    Driver().SetMessage("QV5318: lost");
    Driver().QueueFetch({VI_ERROR_CONN_LOST, {}, 0});
    dialog.OnStartScan();
    EXPECT_EQ(dialog.StatusText(), Shown(Press::StartScan, Next::Reopen, "QV5318: lost"));

    Driver().SetMessage("");
    dialog.OnSetupScan();
    Driver().QueueFetch({VI_SUCCESS, TenReadings(), 10});
    dialog.OnStartScan();
    EXPECT_EQ(dialog.StatusText(), "");
}

// Start Scan after a Setup Scan that failed: its readings come, and the setup's failure stays in
// view beside them, with a line that says so, until a Setup Scan goes through.
TEST_F(ScanControlTest, StartScanAfterAFailedSetupKeepsTheSetupFailureInView) {
    const std::string rejected = "QV5318: The instrument refused a setting. Correct what it names, "
                                 "then configure again: -224,\"Illegal parameter value\" for "
                                 "\"TEMP:TC:TYPE K\".";
    dialog.OnInitializeDevice();
    Driver().QueueStatuses("QV5318_ConfigureThermocouple", {IVI_ERROR_INSTRUMENT_STATUS});
    Driver().SetMessage(rejected);
    dialog.OnSetupScan();
    const std::string setupShown = Shown(Press::SetupScan, Next::Again, rejected);
    ASSERT_EQ(dialog.StatusText(), setupShown);
    Driver().SetMessage("");

    for (int press = 0; press < 2; ++press) {
        Driver().QueueFetch({VI_SUCCESS, TenReadings(), 10});
        dialog.OnStartScan();
        EXPECT_EQ(dialog.StatusText(), Shown(Press::StartScan, Next::AfterFailedSetup, rejected))
            << "press " << press;
    }
    EXPECT_EQ(dialog.Rows().size(), 20u);

    dialog.OnSetupScan(); // goes through this time
    EXPECT_EQ(dialog.StatusText(), "");
    Driver().QueueFetch({VI_SUCCESS, TenReadings(), 10});
    dialog.OnStartScan();
    EXPECT_EQ(dialog.StatusText(), "");
}

// The same fault, pressed again and again, reads the same each time. An instrument that sends
// five of its ten readings is caught by the driver on the first fetch (it knows the scan's size)
// and passed on the next ones (its settings cache went with the failure): the dialog's line, which
// ends the field, is the same all the same.
TEST_F(ScanControlTest, TheSameFaultReadsTheSameOnEveryPress) {
    const std::vector<double> five{21.0, 21.5, 22.0, 22.5, 23.0};
    int fetches = 0;
    struct RepeatCase {
        const char* name;
        std::function<void(Recorder&)> fault; // scripts one press's fault
        std::function<void(HeadlessScanDialog&)> press;
        bool sameDetail; // whether the driver words every press alike, so the whole text is
    };
    const RepeatCase cases[] = {
        {"no answer to Initialize Device",
         [](Recorder& r) {
             r.QueueOpen({VI_ERROR_TMO, VI_NULL, true});
         },
         [](HeadlessScanDialog& d) { d.OnInitializeDevice(); }, true},
        {"a setting refused",
         [](Recorder& r) {
             r.QueueStatuses("QV5318_ConfigureFilter", {IVI_ERROR_INSTRUMENT_STATUS});
         },
         [](HeadlessScanDialog& d) { d.OnSetupScan(); }, true},
        {"over range",
         [](Recorder& r) {
             std::vector<double> readings = TenReadings();
             readings[3] = std::numeric_limits<double>::quiet_NaN();
             r.QueueFetch({IVIDMM_WARN_OVER_RANGE, readings, 10});
         },
         [](HeadlessScanDialog& d) { d.OnStartScan(); }, true},
        {"five of ten readings",
         [&five, &fetches](Recorder& r) {
             r.QueueFetch({fetches++ == 0 ? IVI_ERROR_UNEXPECTED_RESPONSE : VI_SUCCESS, five, 5});
         },
         [](HeadlessScanDialog& d) { d.OnStartScan(); }, false},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        Driver().Reset();
        Driver().SetMessage(std::string("QV5318: the driver's words for ") + c.name);
        dialog.OnInitializeDevice();
        dialog.OnSetupScan();
        std::vector<std::string> shown;
        for (int press = 0; press < 3; ++press) {
            c.fault(Driver());
            c.press(dialog);
            shown.push_back(dialog.StatusText());
        }
        ASSERT_NE(shown[0], "");
        for (int press = 1; press < 3; ++press) {
            const auto lastLine = [](const std::string& text) {
                const std::size_t end = text.rfind('\n');
                return end == std::string::npos ? text : text.substr(end + 1);
            };
            EXPECT_EQ(lastLine(shown[press]), lastLine(shown[0])) << "press " << press + 1;
            if (c.sameDetail) {
                EXPECT_EQ(shown[press], shown[0]) << "press " << press + 1;
            }
        }
    }
}
