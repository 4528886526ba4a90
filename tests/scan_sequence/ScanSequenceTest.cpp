// Setup Scan's sequence as the logger runs it: its channels and thermocouple type in place of
// Pyrova's, and the caller deciding after each step whether it goes on.
#include "ScanSequence.h"

#include "RecordingDriver.h"

#include <gtest/gtest.h>

using recording_driver::Arg;
using recording_driver::Call;
using recording_driver::Recorder;
using scan_sequence::ScanChoice;

namespace {

constexpr ViSession kSession = Recorder::kFirstHandle;

class ScanSequenceTest : public ::testing::Test {
protected:
    void SetUp() override { Recorder::Get().Reset(); }
    static const std::vector<Call>& Calls() { return Recorder::Get().Calls(); }
};

// Pyrova's calls with the choice's values where the choice goes: the channel list, the
// thermocouple type and the sample count; nothing else may differ.
std::vector<Call> WithChoice(std::vector<Call> calls, const ScanChoice& choice) {
    for (Call& call : calls) {
        if (call.operation == "QV5318_ChannelList") {
            call.args[1] = Arg{choice.channelList};
        } else if (call.operation == "QV5318_ConfigureThermocouple") {
            call.args[1] = Arg{std::int64_t{choice.thermocouple}};
        } else if (call.operation == "QV5318_ConfigureMultiPoint") {
            call.args[2] = Arg{std::int64_t{choice.sampleCount}};
        }
    }
    return calls;
}

TEST_F(ScanSequenceTest, AChoiceChangesOnlyTheChannelsTheTypeAndTheSampleCount) {
    scan_sequence::ConfigureScan(kSession);
    const std::vector<Call> pyrovas = Calls();
    ASSERT_FALSE(pyrovas.empty());

    const ScanChoice choices[]{
        {},
        {.channelList = "101,103:105", .thermocouple = QV5318_VAL_TEMP_TC_J, .sampleCount = 4},
        {.channelList = "140", .thermocouple = QV5318_VAL_TEMP_TC_T, .sampleCount = 1},
    };
    for (const ScanChoice& choice : choices) {
        SCOPED_TRACE(choice.channelList);
        Recorder::Get().Reset();
        const std::vector<ViStatus> statuses = scan_sequence::ConfigureScan(kSession, choice);
        EXPECT_EQ(statuses.size(), std::size_t{scan_sequence::kSetupSteps});
        EXPECT_EQ(Calls(), WithChoice(pyrovas, choice));
    }
}

struct StopCase {
    const char* name;
    int stopAfter; // the step after which the check says stop; 0: it never does
    int failingStep;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class StopTest : public ScanSequenceTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, TheCheckSeesEachStepsStatusAndEndsTheSequenceWhereItSaysSo) {
    const StopCase& c = GetParam();
    // How many calls the whole sequence has made by the end of each step.
    std::vector<std::size_t> callsBy{0};
    scan_sequence::ConfigureScan(kSession, {}, [&](int, ViStatus) {
        callsBy.push_back(Calls().size());
        return true;
    });
    Recorder::Get().Reset();
    // Step 8, the open thermocouple check, is the third SetAttributeViInt32 call.
    Recorder::Get().QueueStatuses(
        "QV5318_SetAttributeViInt32",
        {VI_SUCCESS, VI_SUCCESS, c.failingStep == 8 ? VI_ERROR_TMO : VI_SUCCESS});
    std::vector<std::pair<int, ViStatus>> seen;
    const std::vector<ViStatus> statuses =
        scan_sequence::ConfigureScan(kSession, {}, [&](int step, ViStatus status) {
            seen.emplace_back(step, status);
            return step != c.stopAfter;
        });

    const int ran = c.stopAfter == 0 ? scan_sequence::kSetupSteps : c.stopAfter;
    ASSERT_EQ(statuses.size(), static_cast<std::size_t>(ran));
    ASSERT_EQ(seen.size(), statuses.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, static_cast<int>(i) + 1);
        EXPECT_EQ(seen[i].second, statuses[i]);
        EXPECT_EQ(statuses[i], static_cast<int>(i) + 1 == c.failingStep ? VI_ERROR_TMO : VI_SUCCESS)
            << "step " << i + 1;
    }
    EXPECT_EQ(Calls().size(), callsBy[static_cast<std::size_t>(ran)])
        << "nothing is called after the step that ended the sequence";
}

INSTANTIATE_TEST_SUITE_P(Steps, StopTest,
                         ::testing::Values(StopCase{"AllGoOnPastAFailure", 0, 8},
                                           StopCase{"StopAtTheFirstFailure", 8, 8},
                                           StopCase{"StopAtTheFirstStep", 1, 0},
                                           StopCase{"StopAtTheLastStep", 15, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScanSequenceTest, EachStepOnTheChannelsNamesThemInItsDescription) {
    const ScanChoice choice{
        .channelList = "102:104", .thermocouple = QV5318_VAL_TEMP_TC_K, .sampleCount = 3};
    // Where each step's calls begin in the record.
    std::vector<std::size_t> firstCall{0};
    scan_sequence::ConfigureScan(kSession, choice, [&](int, ViStatus) {
        firstCall.push_back(Calls().size());
        return true;
    });
    ASSERT_EQ(firstCall.size(), std::size_t{scan_sequence::kSetupSteps} + 1);
    std::vector<std::string> described;
    for (int step = 1; step <= scan_sequence::kSetupSteps; ++step) {
        const auto first = Calls().begin() + static_cast<std::ptrdiff_t>(firstCall[step - 1]);
        const auto last = Calls().begin() + static_cast<std::ptrdiff_t>(firstCall[step]);
        const bool onChannels = std::any_of(
            first, last, [](const Call& call) { return call.operation == "QV5318_ChannelList"; });
        const std::string what = scan_sequence::StepWhat(step, choice);
        EXPECT_FALSE(what.empty());
        EXPECT_EQ(what.ends_with(" on 102:104"), onChannels) << "step " << step << ": " << what;
    }
}

} // namespace
