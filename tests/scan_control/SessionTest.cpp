// Opening, reporting a failing status and closing the instrument session.
#include "ScanControlFixture.h"

#include <cmath>
#include <set>

using recording_driver::Call;
using recording_driver::OpenResult;

namespace {

// Presses the dialog's open, report and close paths against a recording driver, then compares the
// recorded calls, the status text and the window requests with what is expected. Open results are
// queued before the press that consumes them, and an open with nothing queued succeeds. The
// driver's record and the dialog's request list grow across presses, so some tests clear them
// before the press they judge. The dialog keeps its session in a cell, and much of the checking is
// about which handle that cell holds at the next call.
const Call& Nth(const std::vector<Call>& calls, std::size_t index) {
    return calls.at(index);
}

} // namespace

TEST_F(ScanControlTest, StartsWithTheDisplayedDefaultsAndNoSession) {
    EXPECT_EQ(dialog.Resource(), "ASRL1::INSTR");
    EXPECT_EQ(dialog.StartChannel(), 101);
    EXPECT_EQ(dialog.StopChannel(), 110);
    EXPECT_EQ(dialog.StatusText(), "");
    EXPECT_EQ(dialog.SessionCell(), nullptr);
    for (double reading : dialog.Readings()) {
        ASSERT_TRUE(std::isnan(reading)) << "no reading exists before the first fetch";
    }
    EXPECT_TRUE(Driver().Calls().empty());
    EXPECT_TRUE(dialog.requests.empty());
}

TEST_F(ScanControlTest, SuccessfulOpenUsesTheFixedValuesAndEnablesSetupScan) {
    dialog.OnInitializeDevice();

    ASSERT_EQ(Driver().Operations(), std::vector<std::string>{"QV5318_InitWithOptions"});
    // The last argument is what the session cell held when the driver was entered, not the handle
    // written on return, so it is VI_NULL even though the cell holds kFirstHandle afterwards.
    const Call expected{"QV5318_InitWithOptions",
                        {std::string("ASRL1::INSTR"), std::int64_t{1}, std::int64_t{1},
                         std::string("Simulate=0,RangeCheck=1,QueryInstrStatus=1,Cache=1"),
                         std::int64_t{VI_NULL}}};
    EXPECT_EQ(Nth(Driver().Calls(), 0), expected) << "the new cell starts at VI_NULL";
    EXPECT_TRUE(Driver().OptionBufferTailWasZero());
    ASSERT_NE(dialog.SessionCell(), nullptr);
    EXPECT_EQ(*dialog.SessionCell(), Driver().kFirstHandle);
    EXPECT_EQ(dialog.LastStatus(), VI_SUCCESS);
    // Success touches only the button: no refresh, so the status field keeps what it had.
    EXPECT_EQ(dialog.requests, (std::vector<WindowRequest>{{"enable", "Setup Scan"}}));
}

// One scripted open and what must follow from it. The status appears twice, in open for the driver
// to return and in status for the expectations, and both must be the same value.
struct FailedOpenCase {
    const char* name;
    ViStatus status;
    OpenResult open;
    // What the cell holds once the open has returned: VI_NULL when the driver writes nothing or
    // writes null, 77 when a warning delivers that handle.
    ViSession sessionAskedForMessage;
    Next next;
};

void PrintTo(const FailedOpenCase& c, std::ostream* out) {
    *out << c.name;
}

class FailedOpenTest : public ScanControlTest,
                       public ::testing::WithParamInterface<FailedOpenCase> {};

TEST_P(FailedOpenTest, ShowsTheDriversTextExactlyThenWhichButtonAndEnablesNothing) {
    const FailedOpenCase& c = GetParam();
    Driver().QueueOpen(c.open);
    // The two trailing spaces would vanish if the dialog trimmed the driver's text, and the
    // comparison below would then fail.
    Driver().SetMessage("QV5318: the driver's own words, kept as they are  ");

    dialog.OnInitializeDevice();

    EXPECT_EQ(dialog.LastStatus(), c.status);
    const std::string shown = Shown(Press::InitializeDevice, c.next,
                                    "QV5318: the driver's own words, kept as they are  ");
    EXPECT_EQ(dialog.StatusText(), shown);
    const auto messages = CallsOf("QV5318_error_message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].args,
              (std::vector<recording_driver::Arg>{std::int64_t{c.sessionAskedForMessage},
                                                  std::int64_t{c.status}}));
    EXPECT_EQ(dialog.requests, (std::vector<WindowRequest>{{"refresh", shown}}))
        << "a failed or warning open must not enable Setup Scan";
}

// A warning counts as a failure here although it delivers a session: the button stays off and the
// message is asked for with 77. The lambda's result becomes part of the test name, so case names
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Statuses, FailedOpenTest,
    ::testing::Values(FailedOpenCase{"ErrorLeavingTheCell", VI_ERROR_RSRC_NFOUND,
                                     OpenResult{VI_ERROR_RSRC_NFOUND, 0, false}, VI_NULL,
                                     Next::Again},
                      FailedOpenCase{"ErrorWritingNull", VI_ERROR_TMO,
                                     OpenResult{VI_ERROR_TMO, VI_NULL, true}, VI_NULL, Next::Again},
                      FailedOpenCase{"WarningWithASession", IVI_WARN_NSUP_ID_QUERY,
                                     OpenResult{IVI_WARN_NSUP_ID_QUERY, 77, true}, 77,
                                     Next::Again}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ScanControlTest, AMessageFillingTheWholeBufferIsCutAtItsLastByte) {
    Driver().QueueOpen({VI_ERROR_IO, 0, true});
    // The driver fills the message buffer without a terminating zero. The last byte has to give
    // way to the terminator, which leaves QV5318_ERROR_MESSAGE_SIZE - 1 characters; without one,
    // reading the text would run past the buffer.
    Driver().SetUnterminatedMessage(true);

    dialog.OnInitializeDevice();

    EXPECT_EQ(dialog.StatusText(), Shown(Press::InitializeDevice, Next::Again,
                                         std::string(QV5318_ERROR_MESSAGE_SIZE - 1, 'x')));
}

TEST_F(ScanControlTest, ClosingBeforeAnyOpenCallsNothing) {
    dialog.CloseSession();
    EXPECT_TRUE(Driver().Calls().empty());
}

TEST_F(ScanControlTest, ClosingAfterAFailedOpenClosesWhatTheCellHolds) {
    Driver().QueueOpen({VI_ERROR_RSRC_BUSY, 0, false});
    dialog.OnInitializeDevice();
    // A failed open still leaves a cell behind, here with VI_NULL in it, and an explicit close
    // passes that value on. A new open makes no close call for such a cell, as
    // AnOpenAfterAFailedOneClosesNothing shows.
    dialog.CloseSession();

    const auto closes = CallsOf("QV5318_close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].args, (std::vector<recording_driver::Arg>{std::int64_t{VI_NULL}}));
}

TEST_F(ScanControlTest, RepeatedOpenClosesThePreviousSessionFirstAndUsesOnlyTheNewest) {
    Driver().QueueOpen({VI_SUCCESS, 41, true});
    Driver().QueueOpen({VI_SUCCESS, 42, true});
    dialog.OnInitializeDevice();
    const ViSession* firstCell = dialog.SessionCell();
    dialog.OnInitializeDevice();

    const std::vector<std::string> expectedOrder{"QV5318_InitWithOptions", "QV5318_close",
                                                 "QV5318_InitWithOptions"};
    EXPECT_EQ(Driver().Operations(), expectedOrder);
    EXPECT_EQ(Nth(Driver().Calls(), 1).args[0], recording_driver::Arg{std::int64_t{41}});
    EXPECT_EQ(Nth(Driver().Calls(), 2).args[4], recording_driver::Arg{std::int64_t{VI_NULL}})
        << "each open gets a fresh cell starting at VI_NULL";
    EXPECT_NE(dialog.SessionCell(), firstCell);
    EXPECT_EQ(dialog.EnabledButtons(), (std::vector<std::string>{"Setup Scan", "Setup Scan"}));

    // Emptying the record drops the close of 41, which would otherwise fail the check for 42 in
    // the loop below. The dialog still holds session 42.
    Driver().Reset();
    dialog.OnSetupScan();
    dialog.OnStartScan();
    // The scan above succeeds and asks for no message, so this call is what puts
    // QV5318_error_message into the record.
    dialog.ReportStatus(VI_ERROR_IO);
    dialog.CloseSession();
    // Every call that takes the held session (not a channel session) gets the newest handle.
    const std::set<std::string> takeHeldSession{"QV5318_ChannelList",
                                                "QV5318_SetAttributeViInt32",
                                                "QV5318_SetAttributeViBoolean",
                                                "QV5318_ConfigureTrigger",
                                                "QV5318_Initiate",
                                                "QV5318_FetchMultiPoint",
                                                "QV5318_error_message",
                                                "QV5318_close"};
    int checked = 0;
    for (const Call& call : Driver().Calls()) {
        if (takeHeldSession.count(call.operation)) {
            EXPECT_EQ(call.args.at(0), recording_driver::Arg{std::int64_t{42}}) << call;
            ++checked;
        }
    }
    // Seven channel lists, then eight setup calls on the session: five ViInt32 attributes, one
    // ViBoolean attribute and two triggers. Initiate, fetch, message and close add four, 19 in
    // total. Without the count, the loop could pass with nothing compared.
    EXPECT_EQ(checked, 7 + 8 + 4)
        << "channel lists, session-level setup calls, scan, message, close";
    EXPECT_EQ(CallsOf("QV5318_close").size(), 1u);
}

TEST_F(ScanControlTest, AFailedRepeatOpenKeepsTheButtonsAndMakesItsCellTheHeldOne) {
    Driver().QueueOpen({VI_SUCCESS, 41, true});
    Driver().QueueOpen({VI_ERROR_TMO, VI_NULL, true});
    dialog.OnInitializeDevice();
    dialog.OnSetupScan();
    dialog.requests.clear();

    dialog.OnInitializeDevice();

    EXPECT_EQ(CallsOf("QV5318_close").size(), 1u) << "the successful session is freed first";
    EXPECT_TRUE(dialog.EnabledButtons().empty()) << "nothing is disabled or enabled";
    Driver().Reset();
    // Start Scan still reaches the driver, with VI_NULL from the new cell and not with 41, which
    // was closed before the second open.
    dialog.OnStartScan();
    EXPECT_EQ(CallsOf("QV5318_Initiate").at(0).args[0],
              recording_driver::Arg{std::int64_t{VI_NULL}});
}

TEST_F(ScanControlTest, AfterAFailedRepeatOpenSetupAndStartKeepShowingWhyNothingIsOpen) {
    // The buttons a first open enabled stay usable after a second one failed; what they meet
    // then is the missing session, and the reason for it must not go from the status field.
    const std::string driverWhy = "QV5318: The instrument did not answer. Check that it is on and "
                                  "connected, at the port's baud rate. No reply from /dev/ttyUSB0 "
                                  "at 9600 baud within 2273 ms to \"*IDN?\".";
    dialog.OnInitializeDevice();
    dialog.OnSetupScan();
    Driver().QueueOpen({VI_ERROR_TMO, VI_NULL, true});
    Driver().SetMessage(driverWhy);
    dialog.OnInitializeDevice();
    const std::string why = Shown(Press::InitializeDevice, Next::Again, driverWhy);
    // The open's own message, without its line: each press adds its own.
    ASSERT_EQ(dialog.StatusText(), why);

    // Both statuses must give the same text. VI_ERROR_TMO leads to Next::Again when a session is
    // open, so here the missing session has to choose the line, not the status. Expecting
    // driverWhy unchanged on each pass also shows that the dialog's lines do not pile up.
    for (const ViStatus status : {VI_ERROR_INV_OBJECT, VI_ERROR_TMO}) {
        Driver().SetMessage("QV5318: The given session or object reference is invalid.");
        Driver().SetStatus("QV5318_SetAttributeViInt32", status);
        Driver().SetStatus("QV5318_Initiate", status);
        Driver().QueueFetch({status, {}, 0});

        dialog.OnSetupScan();
        EXPECT_EQ(dialog.StatusText(), Shown(Press::SetupScan, Next::NoSession, driverWhy))
            << "Setup Scan, status " << status;
        dialog.OnStartScan();
        EXPECT_EQ(dialog.StatusText(), Shown(Press::StartScan, Next::NoSession, driverWhy))
            << "Start Scan, status " << status;
    }

    // Once an open succeeds, the driver speaks for the presses again.
    dialog.OnInitializeDevice();
    EXPECT_EQ(dialog.StatusText(), "");
    // No Setup Scan has run since this open, yet the expected line is Next::Again: a failure from
    // the driver takes precedence over a reminder to set up.
    Driver().QueueFetch({VI_ERROR_TMO, {}, 0});
    dialog.OnStartScan();
    EXPECT_EQ(dialog.StatusText(),
              Shown(Press::StartScan, Next::Again,
                    "QV5318: The given session or object reference is invalid."));
}

TEST_F(ScanControlTest, AnOpenAfterAFailedOneClosesNothing) {
    Driver().QueueOpen({VI_ERROR_RSRC_NFOUND, 0, false});
    dialog.OnInitializeDevice();
    dialog.OnInitializeDevice();

    EXPECT_TRUE(CallsOf("QV5318_close").empty());
    EXPECT_EQ(CallsOf("QV5318_InitWithOptions").size(), 2u);
}
