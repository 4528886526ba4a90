// The fixed configuration sequence behind Setup Scan.
#include "ScanControlFixture.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>

using recording_driver::Arg;
using recording_driver::Call;
using recording_driver::NullText;

namespace {

// Checks the driver calls behind a Setup Scan press: fifteen steps, seven of which get a channel
// session first, 22 calls in all. ExpectedSetup builds that list, and the tests compare it with
// the part of the record made by the press. The failure tests script a status per step, then check
// that the sequence runs to its end, that the status field shows the first failure and that Start
// Scan is enabled regardless. An open has to come first, because the expected calls carry its
// handle.
Arg I(std::int64_t value) {
    return Arg{value};
}
Arg R(double value) {
    return Arg{value};
}
Arg T(const char* text) {
    return Arg{std::string(text)};
}

// The 22 calls one press makes, for the held session and the first channel session the driver
// hands out. Each per-channel operation must use the channel session returned just before it.
std::vector<Call> ExpectedSetup(std::int64_t s, std::int64_t firstChannelSession) {
    // The driver hands out consecutive channel sessions, so seven lists starting at n use n to n +
    // 6.
    std::int64_t next = firstChannelSession;
    std::vector<Call> calls;
    // Adds the list call and returns the session it should yield. The constants below carry the
    // number of the step they serve, so c2 belongs to step 2 and c10 to step 10.
    auto channel = [&] {
        calls.push_back({"QV5318_ChannelList", {I(s), T("101:110")}});
        return next++;
    };
    calls.push_back({"QV5318_SetAttributeViInt32",
                     {I(s), Arg{NullText{}}, I(QV5318_ATTR_TEMPERATURE_UNITS), I(1)}});
    const auto c2 = channel();
    calls.push_back({"QV5318_ConfigureMeasurement", {I(c2), I(108), R(-1.0), R(0.0001)}});
    const auto c3 = channel();
    calls.push_back({"QV5318_ConfigureTransducerType", {I(c3), I(1)}});
    const auto c4 = channel();
    calls.push_back({"QV5318_ConfigureThermocouple", {I(c4), I(7), I(1)}});
    const auto c5 = channel();
    calls.push_back({"QV5318_ConfigureApertureTimeInfo", {I(c5), R(-2.0), I(1)}});
    const auto c6 = channel();
    calls.push_back({"QV5318_ConfigureFilter", {I(c6), I(2), I(10), R(0.1), I(1)}});
    calls.push_back({"QV5318_SetAttributeViInt32",
                     {I(s), Arg{NullText{}}, I(QV5318_ATTR_INPUT_TERMINALS), I(1)}});
    calls.push_back({"QV5318_SetAttributeViInt32",
                     {I(s), Arg{NullText{}}, I(QV5318_ATTR_OPEN_TC_CHECK), I(1)}});
    calls.push_back({"QV5318_ConfigureTrigger", {I(s), I(1), R(0.1)}});
    const auto c10 = channel();
    calls.push_back({"QV5318_ConfigureMultiPoint", {I(c10), I(1), I(10), I(1), R(0.0)}});
    // The same call as step 9, with 0.0 as its last argument in place of 0.1. Swapping the two
    // would make 0.1 the last value sent.
    calls.push_back({"QV5318_ConfigureTrigger", {I(s), I(1), R(0.0)}});
    const auto c12 = channel();
    calls.push_back({"QV5318_ConfigureMultiPoint", {I(c12), I(1), I(10), I(1), R(0.0)}});
    // Steps 13 to 15 pass an empty channel string where steps 1, 7 and 8 pass null text, and the
    // expectation keeps the two forms apart.
    calls.push_back(
        {"QV5318_SetAttributeViBoolean", {I(s), T(""), I(QV5318_ATTR_DISPLAY_ENABLED), I(1)}});
    calls.push_back(
        {"QV5318_SetAttributeViInt32", {I(s), T(""), I(QV5318_ATTR_CHANNEL_DELAY_MS), I(10)}});
    calls.push_back({"QV5318_SetAttributeViInt32", {I(s), T(""), I(QV5318_ATTR_AUTO_ZERO), I(2)}});
    return calls;
}

// The argument first is a call count taken before the press, which is also the index of the
// press's first call. It must not exceed calls.size(); when equal, the result is empty.
std::vector<Call> CallsAfter(const std::vector<Call>& calls, std::size_t first) {
    return {calls.begin() + static_cast<std::ptrdiff_t>(first), calls.end()};
}

constexpr std::int64_t kHandle = recording_driver::Recorder::kFirstHandle;
constexpr std::int64_t kFirstChannelSession = recording_driver::Recorder::kChannelSessionBase + 1;

} // namespace

TEST_F(ScanControlTest, SetupScanMakesTheFixedSequenceThenEnablesStartScan) {
    dialog.OnInitializeDevice();
    const std::size_t before = Driver().Calls().size();

    dialog.OnSetupScan();

    EXPECT_EQ(CallsAfter(Driver().Calls(), before), ExpectedSetup(kHandle, kFirstChannelSession));
    EXPECT_EQ(dialog.EnabledButtons(), (std::vector<std::string>{"Setup Scan", "Start Scan"}));
}

namespace {

// The operation of each of the fifteen steps, in order.
const std::array<const char*, 15> kStepOperations{
    "QV5318_SetAttributeViInt32",       "QV5318_ConfigureMeasurement",
    "QV5318_ConfigureTransducerType",   "QV5318_ConfigureThermocouple",
    "QV5318_ConfigureApertureTimeInfo", "QV5318_ConfigureFilter",
    "QV5318_SetAttributeViInt32",       "QV5318_SetAttributeViInt32",
    "QV5318_ConfigureTrigger",          "QV5318_ConfigureMultiPoint",
    "QV5318_ConfigureTrigger",          "QV5318_ConfigureMultiPoint",
    "QV5318_SetAttributeViBoolean",     "QV5318_SetAttributeViInt32",
    "QV5318_SetAttributeViInt32"};

// Scripts step `step` (1 to 15) to return status[step - 1]; the other calls succeed.
void ScriptSteps(recording_driver::Recorder& driver, const std::array<ViStatus, 15>& status) {
    std::map<std::string, std::vector<ViStatus>> perOperation;
    for (std::size_t i = 0; i < kStepOperations.size(); ++i) {
        // The driver queues statuses by operation, not by step, so steps sharing an operation line
        // up in step order: the ViInt32 attribute takes the entries of steps 1, 7, 8, 14 and 15.
        // Successes are queued too, to hold their place. With failures from step 10 on, the
        // trigger queue is kOk for step 9, then kLost for step 11.
        perOperation[kStepOperations[i]].push_back(status[i]);
    }
    for (auto& [operation, statuses] : perOperation) {
        driver.QueueStatuses(operation, statuses);
    }
}

// Calls other than the status message, which Setup Scan asks for between its steps.
std::vector<Call> WithoutMessages(const std::vector<Call>& calls) {
    std::vector<Call> kept;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(kept),
                 [](const Call& call) { return call.operation != "QV5318_error_message"; });
    return kept;
}

struct SetupFailureCase {
    const char* name;
    std::array<ViStatus, 15> status; // of steps 1 to 15
    // Counts from 1 and must point at the first entry of status that is not kOk; the array index
    // is one less.
    int firstFailingStep;
};

void PrintTo(const SetupFailureCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr ViStatus kOk = VI_SUCCESS;
constexpr ViStatus kTmo = VI_ERROR_TMO;
constexpr ViStatus kInstr = IVI_ERROR_INSTRUMENT_STATUS;
constexpr ViStatus kLost = VI_ERROR_CONN_LOST;

} // namespace

class SetupFailureTest : public ScanControlTest,
                         public ::testing::WithParamInterface<SetupFailureCase> {};

TEST_P(SetupFailureTest, MakesAll22CallsEnablesStartScanAndShowsTheFirstFailure) {
    const SetupFailureCase& c = GetParam();
    dialog.OnInitializeDevice();
    ScriptSteps(Driver(), c.status);
    dialog.requests.clear();
    const std::size_t before = Driver().Calls().size();

    dialog.OnSetupScan();

    const std::vector<Call> made = CallsAfter(Driver().Calls(), before);
    EXPECT_EQ(WithoutMessages(made), ExpectedSetup(kHandle, kFirstChannelSession));
    // Later steps overwrite the status. When step 4 alone fails, this is VI_SUCCESS while the
    // field still shows the failure of step 4.
    EXPECT_EQ(dialog.LastStatus(), c.status.back()) << "m_status ends with step 15's status";

    // The message is asked for once, with the held session, right after the first failing
    // step: later failures would have replaced the driver's detail.
    const ViStatus first = c.status[static_cast<std::size_t>(c.firstFailingStep - 1)];
    std::vector<std::size_t> messageAt;
    int step = 0;
    // Position within made, channel lists included. For step 4 the calls run attribute, list,
    // measurement, list, transducer, list, thermocouple, so stepCall is 6 and the message must
    // stand at 7.
    std::size_t stepCall = 0;
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (made[i].operation == "QV5318_error_message") {
            messageAt.push_back(i);
            EXPECT_EQ(made[i].args, (std::vector<Arg>{I(kHandle), I(first)}));
        } else if (made[i].operation != "QV5318_ChannelList" && ++step == c.firstFailingStep) {
            stepCall = i;
        }
    }
    ASSERT_EQ(messageAt, std::vector<std::size_t>{stepCall + 1});

    // With no message set, the driver's text names the call by its index in the full record. The
    // open is one earlier call, so step 4 gives 1 + 6, which is call 7.
    const std::string shown =
        Shown(Press::SetupScan, press_messages::NextOfStatus(Press::SetupScan, first),
              "status " + std::to_string(first) + " on session " + std::to_string(kHandle) +
                  " after call " + std::to_string(before + stepCall) + " (" +
                  kStepOperations[static_cast<std::size_t>(c.firstFailingStep - 1)] + ")");
    EXPECT_EQ(dialog.StatusText(), shown);
    EXPECT_EQ(dialog.requests,
              (std::vector<WindowRequest>{{"refresh", shown}, {"enable", "Start Scan"}}));
}

// The first case mixes statuses so that showing a later one would be noticed, and the last case
// shows that a warning counts as a failure too.
INSTANTIATE_TEST_SUITE_P(
    FirstFailingStep, SetupFailureTest,
    ::testing::Values(
        // Step 1 and step 15 are the same call: only the statuses tell them apart.
        SetupFailureCase{"Step1ThenEveryOther",
                         {kTmo, kInstr, kInstr, kInstr, kInstr, kInstr, kInstr, kInstr, kInstr,
                          kInstr, kInstr, kInstr, kTmo, kLost, kLost},
                         1},
        SetupFailureCase{
            "ThermocoupleTypeRejected",
            {kOk, kOk, kOk, kInstr, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk},
            4},
        SetupFailureCase{
            "SameStatusFromStep10On",
            {kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kLost, kLost, kLost, kLost, kLost, kLost},
            10},
        SetupFailureCase{"OnlyTheLastStep",
                         {kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk,
                          IVI_WARN_NSUP_RESET},
                         15}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ScanControlTest, ASecondSetupScanRepeatsTheSequenceUnchanged) {
    dialog.OnInitializeDevice();
    dialog.OnSetupScan();
    const std::size_t before = Driver().Calls().size();

    dialog.OnSetupScan();

    // The first press used up seven channel sessions, so this one starts seven higher; sessions
    // from the earlier press are not reused.
    EXPECT_EQ(CallsAfter(Driver().Calls(), before),
              ExpectedSetup(kHandle, kFirstChannelSession + 7));
}
