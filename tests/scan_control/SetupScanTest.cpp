// The fixed configuration sequence behind Setup Scan.
#include "ScanDialogFixture.h"

using recording_driver::Arg;
using recording_driver::Call;
using recording_driver::NullText;

namespace {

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
    std::int64_t next = firstChannelSession;
    std::vector<Call> calls;
    auto channel = [&] {
        calls.push_back({"QV5318_ChannelList", {I(s), T("101:110")}});
        return next++;
    };
    calls.push_back({"QV5318_SetAttributeViInt32", {I(s), Arg{NullText{}}, I(1150155), I(1)}});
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
    calls.push_back({"QV5318_SetAttributeViInt32", {I(s), Arg{NullText{}}, I(1150113), I(1)}});
    calls.push_back({"QV5318_SetAttributeViInt32", {I(s), Arg{NullText{}}, I(1150115), I(1)}});
    calls.push_back({"QV5318_ConfigureTrigger", {I(s), I(1), R(0.1)}});
    const auto c10 = channel();
    calls.push_back({"QV5318_ConfigureMultiPoint", {I(c10), I(1), I(10), I(1), R(0.0)}});
    calls.push_back({"QV5318_ConfigureTrigger", {I(s), I(1), R(0.0)}});
    const auto c12 = channel();
    calls.push_back({"QV5318_ConfigureMultiPoint", {I(c12), I(1), I(10), I(1), R(0.0)}});
    calls.push_back({"QV5318_SetAttributeViBoolean", {I(s), T(""), I(1150109), I(1)}});
    calls.push_back({"QV5318_SetAttributeViInt32", {I(s), T(""), I(1150110), I(10)}});
    calls.push_back({"QV5318_SetAttributeViInt32", {I(s), T(""), I(1150117), I(2)}});
    return calls;
}

std::vector<Call> CallsAfter(const std::vector<Call>& calls, std::size_t first) {
    return {calls.begin() + static_cast<std::ptrdiff_t>(first), calls.end()};
}

constexpr std::int64_t kHandle = recording_driver::Recorder::kFirstHandle;
constexpr std::int64_t kFirstChannel = recording_driver::Recorder::kChannelSessionBase + 1;

} // namespace

TEST_F(ScanDialogTest, SetupScanMakesTheFixedSequenceThenEnablesStartScan) {
    dialog.OnInitializeDevice();
    const std::size_t before = Driver().Calls().size();

    dialog.OnSetupScan();

    EXPECT_EQ(CallsAfter(Driver().Calls(), before), ExpectedSetup(kHandle, kFirstChannel));
    EXPECT_EQ(dialog.EnabledButtons(), (std::vector<std::string>{"Setup Scan", "Start Scan"}));
}

TEST_F(ScanDialogTest, SetupScanGoesOnThroughFailuresAndKeepsTheLastStatus) {
    Driver().QueueOpen({IVI_WARN_NSUP_RESET, 9, true}); // leaves a status text to keep
    dialog.OnInitializeDevice();
    const std::string shownBefore = dialog.StatusText();
    for (const char* operation :
         {"QV5318_ConfigureMeasurement", "QV5318_ConfigureTransducerType",
          "QV5318_ConfigureThermocouple", "QV5318_ConfigureApertureTimeInfo",
          "QV5318_ConfigureFilter", "QV5318_ConfigureTrigger", "QV5318_ConfigureMultiPoint"}) {
        Driver().SetStatus(operation, IVI_ERROR_INSTRUMENT_STATUS);
    }
    Driver().SetStatus("QV5318_SetAttributeViBoolean", VI_ERROR_TMO);
    Driver().SetStatus("QV5318_SetAttributeViInt32", VI_ERROR_CONN_LOST);
    dialog.requests.clear();
    const std::size_t before = Driver().Calls().size();

    dialog.OnSetupScan();

    EXPECT_EQ(CallsAfter(Driver().Calls(), before), ExpectedSetup(9, kFirstChannel));
    EXPECT_EQ(dialog.LastStatus(), VI_ERROR_CONN_LOST) << "the status of the last step";
    EXPECT_EQ(dialog.requests, (std::vector<WindowRequest>{{"enable", "Start Scan"}}))
        << "no failure reaches the status field";
    EXPECT_EQ(dialog.StatusText(), shownBefore);
}

TEST_F(ScanDialogTest, ASecondSetupScanRepeatsTheSequenceUnchanged) {
    dialog.OnInitializeDevice();
    dialog.OnSetupScan();
    const std::size_t before = Driver().Calls().size();

    dialog.OnSetupScan();

    EXPECT_EQ(CallsAfter(Driver().Calls(), before), ExpectedSetup(kHandle, kFirstChannel + 7));
}
