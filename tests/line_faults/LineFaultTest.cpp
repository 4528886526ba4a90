// One fault on the serial line, and Pyrova's presses around it, against the real driver library:
// two rounds of Setup Scan and Start Scan after Initialize Device (pressed again when it fails).
// Every row checks that
//  - the calls before the fault succeed, and every call after the faulted one succeeds with its
//    own reply (after a dead spell: every call once the instrument answers again);
//  - no fetch returns success with other than exactly the latest scan's readings (each scan's
//    readings are distinct, and a stale or unsolicited line holds readings no scan took);
//  - bytes after a line end that begin the next reply are not lost (the held and over-long
//    faults send a stale line's end and the first half of the next reply in one write);
//  - against an instrument gone silent, Setup Scan returns within 7 s and Start Scan within 5 s;
//  - forged replies (an earlier reply replayed, plausible readings slipped in) never pass, and no
//    fetch after a failed Initiate succeeds.
#include "FaultyInstrument.h"
#include "PyrovaUser.h"
#include "ScanSettings.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace line_faults;

namespace {

constexpr ViInt32 kProgramFetchMs = scan_settings::kFetchMaxTimeMs;
// Where the fault withholds the fetch's own reply, a fetch waits its whole maximum time: long
// past the 0.3 s scan, short enough for a test.
constexpr ViInt32 kShortFetchMs = 4000;
// Where it waits that long against a silent instrument, so that Start Scan can keep within
// kSilentPressLimit.
constexpr ViInt32 kSilentFetchMs = 3000;
// Against a silent instrument: Start Scan within 5 s (INIT's reply timeout, then no fetch; or a
// fetch that gives up a reply timeout after the scan's end). Setup Scan within 7 s: one reply
// timeout, the marker's whole reply timeout (a late reply may still come), then a quick marker
// for each call left (docs/driver.md, "Keeping step with the instrument").
constexpr auto kSilentPressLimit = 5s;
constexpr auto kSilentSetupLimit = 7s;
constexpr auto kEventLimit = 20s;

const std::string kNoError = "0,\"No error\"";
// Readings no scan took (scan 0 never runs), alone as without the status query, and with the
// status field as with it.
const std::string kForeignReadings = TaggedReadings(0, kReadingsPerScan);
const std::string kForeignFetchReply = kForeignReadings + ";" + kNoError;

enum class Faulted {
    Fails,    // its reply never came in time: the call cannot have succeeded
    Succeeds, // its own reply came within its time
    Either,   // the call may or may not tell the fault; no wrong success all the same
};

// An unsolicited line sent while the driver is idle, instead of a fault on a reply.
enum class Unasked { Never, BeforeStartScan, BetweenRounds };

struct LineFaultRow {
    const char* name;
    StatusQuery statusQuery;
    Fault fault;
    const char* target;      // the first line starting with this gets the fault
    const char* faultedCall; // the call that sends that line ("" when none is hit)
    Faulted faulted;
    std::string injected = kNoError; // the inject faults' and the unasked line
    ViInt32 fetchMs = kProgramFetchMs;
    Unasked unasked = Unasked::Never;
    int occurrence = 1;        // the fault hits the occurrence-th line that starts with target
    int faultedRound = 1;      // the round of the faulted call
    const char* replayOf = ""; // ReplayBefore: a copy of the latest reply to a line like this
};

void PrintTo(const LineFaultRow& row, std::ostream* os) {
    *os << row.name;
}

constexpr StatusQuery On = StatusQuery::On;
constexpr StatusQuery Off = StatusQuery::Off;

// clang-format off
const LineFaultRow kRows[] = {
    {"Status_NoFault", On, Fault::None, "", "", Faulted::Either},
    {"NoStatus_NoFault", Off, Fault::None, "", "", Faulted::Either},

    // Opening: the *IDN? reply, then the reset's *OPC?.
    {"Status_IdnDropped", On, Fault::Drop, "*IDN?", "open", Faulted::Fails},
    {"Status_IdnSplit", On, Fault::Split, "*IDN?", "open", Faulted::Either},
    {"Status_IdnDoubled", On, Fault::Double, "*IDN?", "open", Faulted::Either},
    {"Status_IdnDelayed", On, Fault::Delay, "*IDN?", "open", Faulted::Either},
    {"Status_IdnLate", On, Fault::Late, "*IDN?", "open", Faulted::Fails},
    {"Status_IdnAfterAStrayLine", On, Fault::InjectBefore, "*IDN?", "open", Faulted::Either},
    {"Status_IdnThenAStray1", On, Fault::InjectAfter, "*IDN?", "open", Faulted::Either, "1"},
    {"Status_IdnOverLong", On, Fault::OverLong, "*IDN?", "open", Faulted::Fails},
    {"Status_SilentFromIdn", On, Fault::Dead, "*IDN?", "open", Faulted::Fails},
    {"NoStatus_IdnDropped", Off, Fault::Drop, "*IDN?", "open", Faulted::Fails},
    {"NoStatus_IdnSplit", Off, Fault::Split, "*IDN?", "open", Faulted::Either},
    {"NoStatus_IdnDoubled", Off, Fault::Double, "*IDN?", "open", Faulted::Either},
    {"NoStatus_IdnLate", Off, Fault::Late, "*IDN?", "open", Faulted::Fails},
    {"NoStatus_IdnThenAStray1", Off, Fault::InjectAfter, "*IDN?", "open", Faulted::Either, "1"},
    {"NoStatus_SilentFromIdn", Off, Fault::Dead, "*IDN?", "open", Faulted::Fails},

    {"Status_ResetDropped", On, Fault::Drop, "*CLS;*RST", "open", Faulted::Fails},
    {"Status_ResetDoubled", On, Fault::Double, "*CLS;*RST", "open", Faulted::Either},
    {"Status_ResetDelayed", On, Fault::Delay, "*CLS;*RST", "open", Faulted::Either},
    {"Status_ResetLate", On, Fault::Late, "*CLS;*RST", "open", Faulted::Fails},
    {"Status_ResetThenAStrayStatus", On, Fault::InjectAfter, "*CLS;*RST", "open", Faulted::Either},
    {"Status_SilentFromReset", On, Fault::Dead, "*CLS;*RST", "open", Faulted::Fails},
    {"NoStatus_ResetDropped", Off, Fault::Drop, "*CLS;*RST", "open", Faulted::Fails},
    {"NoStatus_ResetDoubled", Off, Fault::Double, "*CLS;*RST", "open", Faulted::Either},
    {"NoStatus_ResetLate", Off, Fault::Late, "*CLS;*RST", "open", Faulted::Fails},
    {"NoStatus_ResetThenStrayReadings", Off, Fault::InjectAfter, "*CLS;*RST", "open", Faulted::Either,
     kForeignReadings},
    {"NoStatus_ResetOverLong", Off, Fault::OverLong, "*CLS;*RST", "open", Faulted::Fails},

    // Setup Scan's first line (step 1 sends nothing: the reset already set the unit); without the
    // status query its lines get no reply.
    {"Status_SetupStatusDropped", On, Fault::Drop, "FUNC TEMP", "setup step 2", Faulted::Fails},
    {"Status_SetupStatusSplit", On, Fault::Split, "FUNC TEMP", "setup step 2", Faulted::Either},
    {"Status_SetupStatusDoubled", On, Fault::Double, "FUNC TEMP", "setup step 2", Faulted::Either},
    {"Status_SetupStatusDelayed", On, Fault::Delay, "FUNC TEMP", "setup step 2", Faulted::Either},
    {"Status_SetupStatusLate", On, Fault::Late, "FUNC TEMP", "setup step 2", Faulted::Fails},
    {"Status_SetupStatusAfterAStrayError", On, Fault::InjectBefore, "FUNC TEMP", "setup step 2",
     Faulted::Either, "-222,\"Data out of range\""},
    {"Status_SetupStatusThenAStrayStatus", On, Fault::InjectAfter, "FUNC TEMP", "setup step 2",
     Faulted::Either},
    {"Status_SetupStatusOverLong", On, Fault::OverLong, "FUNC TEMP", "setup step 2",
     Faulted::Fails},
    {"Status_SilentAfterInitialize", On, Fault::Dead, "FUNC TEMP", "setup step 2",
     Faulted::Fails},
    {"NoStatus_SilentAfterInitialize", Off, Fault::Dead, "FUNC TEMP", "setup step 2",
     Faulted::Either, kNoError, kSilentFetchMs},

    // Start Scan: INIT's status, then the fetch.
    {"Status_InitStatusDropped", On, Fault::Drop, "INIT", "initiate", Faulted::Fails},
    {"Status_InitStatusDoubled", On, Fault::Double, "INIT", "initiate", Faulted::Either},
    {"Status_InitStatusLate", On, Fault::Late, "INIT", "initiate", Faulted::Fails},
    {"Status_InitStatusThenStrayReadings", On, Fault::InjectAfter, "INIT", "initiate",
     Faulted::Either, kForeignFetchReply},
    {"Status_SilentFromInit", On, Fault::Dead, "INIT", "initiate", Faulted::Fails},

    {"Status_ReadingsDropped", On, Fault::Drop, "FETC?", "fetch", Faulted::Fails, kNoError,
     kShortFetchMs},
    {"Status_ReadingsSplit", On, Fault::Split, "FETC?", "fetch", Faulted::Either},
    {"Status_ReadingsDoubled", On, Fault::Double, "FETC?", "fetch", Faulted::Either},
    // Readings that come a reply timeout after the scan's end are not waited for (the instrument
    // may have died mid-scan); the next press drops them when they come.
    {"Status_ReadingsDelayed", On, Fault::Delay, "FETC?", "fetch", Faulted::Fails},
    {"Status_ReadingsLate", On, Fault::Late, "FETC?", "fetch", Faulted::Fails, kNoError,
     kShortFetchMs},
    {"Status_ReadingsAfterAStrayStatus", On, Fault::InjectBefore, "FETC?", "fetch",
     Faulted::Either},
    {"Status_ReadingsThenStrayReadings", On, Fault::InjectAfter, "FETC?", "fetch",
     Faulted::Either, kForeignFetchReply},
    {"Status_ReadingsOverLong", On, Fault::OverLong, "FETC?", "fetch", Faulted::Fails},
    {"Status_SilentFromFetch", On, Fault::Dead, "FETC?", "fetch", Faulted::Fails, kNoError,
     kSilentFetchMs},
    {"NoStatus_ReadingsDropped", Off, Fault::Drop, "FETC?", "fetch", Faulted::Fails, kNoError,
     kShortFetchMs},
    {"NoStatus_ReadingsSplit", Off, Fault::Split, "FETC?", "fetch", Faulted::Either},
    {"NoStatus_ReadingsDoubled", Off, Fault::Double, "FETC?", "fetch", Faulted::Either},
    {"NoStatus_ReadingsDelayed", Off, Fault::Delay, "FETC?", "fetch", Faulted::Fails},
    {"NoStatus_ReadingsLate", Off, Fault::Late, "FETC?", "fetch", Faulted::Fails, kNoError,
     kShortFetchMs},
    {"NoStatus_ReadingsAfterAStrayStatus", Off, Fault::InjectBefore, "FETC?", "fetch",
     Faulted::Either},
    {"NoStatus_ReadingsThenStrayReadings", Off, Fault::InjectAfter, "FETC?", "fetch",
     Faulted::Either, kForeignReadings},
    {"NoStatus_ReadingsOverLong", Off, Fault::OverLong, "FETC?", "fetch", Faulted::Fails},
    {"NoStatus_SilentFromFetch", Off, Fault::Dead, "FETC?", "fetch", Faulted::Fails, kNoError,
     kSilentFetchMs},

    // Forged replies: a copy of an earlier reply, or plausible readings, right before the reply;
    // a command that arrives damaged.
    {"Status_PreviousStatusReplayedBeforeTheNext", On, Fault::ReplayBefore, "TEMP:TC:TYPE",
     "setup step 4", Faulted::Either},
    // Each fetch takes two copies: the third FETC? is the second round's first.
    {"Status_ReadingsReplayedAfterTheNextFetch", On, Fault::ReplayBefore, "FETC?", "fetch",
     Faulted::Either, kNoError, kProgramFetchMs, Unasked::Never, 3, 2, "FETC?"},
    {"NoStatus_ReadingsReplayedAfterTheNextFetch", Off, Fault::ReplayBefore, "FETC?", "fetch",
     Faulted::Either, kNoError, kProgramFetchMs, Unasked::Never, 3, 2, "FETC?"},
    {"Status_PlausibleReadingsBeforeTheReply", On, Fault::InjectBefore, "FETC?", "fetch",
     Faulted::Either, kForeignFetchReply},
    {"NoStatus_PlausibleReadingsBeforeTheReply", Off, Fault::InjectBefore, "FETC?", "fetch",
     Faulted::Either, kForeignReadings},
    {"Status_SecondInitLosesAByte", On, Fault::DropCommandByte, "INIT", "initiate",
     Faulted::Fails, kNoError, kProgramFetchMs, Unasked::Never, 2, 2},

    // A line nobody asked for, arriving while the driver waits for the next press.
    {"Status_UnaskedStatusBeforeStartScan", On, Fault::None, "", "", Faulted::Either, kNoError,
     kProgramFetchMs, Unasked::BeforeStartScan},
    {"Status_UnaskedReadingsBetweenScans", On, Fault::None, "", "", Faulted::Either,
     kForeignFetchReply, kProgramFetchMs, Unasked::BetweenRounds},
    {"NoStatus_UnaskedReadingsBeforeStartScan", Off, Fault::None, "", "", Faulted::Either,
     kForeignReadings, kProgramFetchMs, Unasked::BeforeStartScan},
    {"NoStatus_UnaskedReadingsBetweenScans", Off, Fault::None, "", "", Faulted::Either,
     kForeignReadings, kProgramFetchMs, Unasked::BetweenRounds},
};
// clang-format on

class LineFaultTest : public ::testing::TestWithParam<LineFaultRow> {};

} // namespace

TEST_P(LineFaultTest, TheNextCallGetsItsOwnReplyAndNothingStalePasses) {
    const LineFaultRow& row = GetParam();
    FaultyInstrument instrument(FaultPlan{.fault = row.fault,
                                          .target = row.target,
                                          .occurrence = row.occurrence,
                                          .replayOf = row.replayOf,
                                          .injected = row.injected});
    const Asrl1At port(instrument.DevicePath());
    PyrovaUser user(instrument, row.statusQuery, row.fetchMs);
    const bool silent = row.fault == Fault::Dead;
    std::vector<std::string> slowPresses;
    const auto silentPress = [&](const char* press, std::chrono::milliseconds took) {
        const auto limit =
            std::string(press) == "Setup Scan" ? kSilentSetupLimit : kSilentPressLimit;
        if (silent && instrument.FaultApplied() && took > limit) {
            slowPresses.push_back(std::string(press) + " took " + std::to_string(took.count()) +
                                  " ms");
        }
    };

    // Round 1, with the fault in it; a failed Initialize Device is pressed again.
    user.Initialize(1);
    if (user.Session() == VI_NULL) {
        user.Initialize(1);
    }
    if (user.Session() != VI_NULL) {
        silentPress("Setup Scan", user.SetupScan(1));
        if (row.unasked == Unasked::BeforeStartScan) {
            ASSERT_TRUE(instrument.SendUnsolicited(row.injected, kEventLimit))
                << instrument.Transcript();
        }
        silentPress("Start Scan", user.StartScan(1));
    }
    if (row.fault != Fault::None && row.faultedRound == 1) {
        ASSERT_TRUE(instrument.WaitForFault(kEventLimit))
            << "the fault never hit a line\n"
            << user.Report() << instrument.Transcript();
    }
    const std::size_t answeringAgainFrom = user.Calls().size();
    if (silent) {
        instrument.ComeBack();
    }
    if (row.unasked == Unasked::BetweenRounds) {
        ASSERT_TRUE(instrument.SendUnsolicited(row.injected, kEventLimit))
            << instrument.Transcript();
    }

    // Round 2: the same session, or a new one if none opened.
    if (user.Session() == VI_NULL) {
        user.Initialize(2);
    }
    if (user.Session() != VI_NULL) {
        user.SetupScan(2);
        user.StartScan(2);
    }

    if (row.fault != Fault::None && row.faultedRound == 2) {
        ASSERT_TRUE(instrument.FaultApplied()) << "the fault never hit a line\n"
                                               << user.Report() << instrument.Transcript();
    }
    const std::vector<CallResult>& calls = user.Calls();
    std::size_t faulted = calls.size();
    for (std::size_t i = 0; i < calls.size() && *row.faultedCall != '\0'; ++i) {
        if (calls[i].name == row.faultedCall && calls[i].round == row.faultedRound) {
            faulted = i;
            break;
        }
    }
    if (*row.faultedCall != '\0') {
        ASSERT_LT(faulted, calls.size()) << "no call " << row.faultedCall << "\n" << user.Report();
        EXPECT_FALSE(calls[faulted].faultAppliedBefore)
            << "the fault hit a line before " << row.faultedCall;
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const CallResult& call = calls[i];
        const std::string which = "round " + std::to_string(call.round) + " " + call.name;
        if (call.fetched && call.status == VI_SUCCESS) {
            const std::optional<std::string> wrong = WrongReadings(call);
            EXPECT_FALSE(wrong) << which << " succeeded with readings not its own: " << *wrong;
        }
        // A fetch right after a failed Initiate never takes the instrument's readings: they may
        // be an earlier scan's.
        const bool afterFailedInitiate = call.fetched && i > 0 && calls[i - 1].name == "initiate" &&
                                         calls[i - 1].status != VI_SUCCESS;
        if (afterFailedInitiate) {
            EXPECT_NE(call.status, VI_SUCCESS) << which << " after a failed Initiate";
        } else if (i == faulted) {
            if (row.faulted == Faulted::Fails) {
                EXPECT_NE(call.status, VI_SUCCESS) << which << " succeeded without its reply";
            } else if (row.faulted == Faulted::Succeeds) {
                EXPECT_EQ(call.status, VI_SUCCESS) << which << ": " << call.message;
            }
        } else if (i < faulted || !silent || i >= answeringAgainFrom) {
            EXPECT_EQ(call.status, VI_SUCCESS) << which << ": " << call.message;
        }
    }
    EXPECT_TRUE(slowPresses.empty()) << "against a silent instrument: " << slowPresses.front();
    if (HasFailure()) {
        ADD_FAILURE() << user.Report() << instrument.Transcript();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LineFaultTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<LineFaultRow>& param) {
                             return std::string(param.param.name);
                         });
