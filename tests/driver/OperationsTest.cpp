// The operations over a scripted transport: the SCPI lines, Cache, QueryInstrStatus, RangeCheck,
// fetch results, opening failures, attributes and channel sessions.
#include "LocaleGuard.h"
#include "OpenSession.h"
#include "Proof.h"
#include "PtyPeer.h"
#include "PyrovaSequence.h"
#include "ScanDuration.h"
#include "ScriptedInstrument.h"
#include "SessionTable.h"
#include "StatusTable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using driver_test::PyrovaGoldenLines;
using Lines = std::vector<std::string>;

std::string MessageFor(ViSession session, ViStatus status) {
    char text[QV5318_ERROR_MESSAGE_SIZE];
    QV5318_error_message(session, status, text);
    return text;
}

constexpr const char* kPyrovaOptions = "Simulate=0,RangeCheck=1,QueryInstrStatus=1,Cache=1";

class ScriptedSession : public testing::Test {
protected:
    // Without a reset the cache starts empty, so a test sees every line its calls make; Pyrova's
    // open (id query and reset, after which the cache holds the reset state) is OpenAsPyrova.
    ViStatus Open(const char* optionText, bool idQuery = true, bool reset = false) {
        const auto parsed = qv5318::ParseOptions(optionText);
        EXPECT_EQ(parsed.status, VI_SUCCESS) << parsed.detail;
        return qv5318::OpenSession(instrument.Connect(peer), parsed.options, idQuery, reset,
                                   &session);
    }
    ViStatus OpenAsPyrova(const char* optionText = kPyrovaOptions) {
        return Open(optionText, true, true);
    }
    void TearDown() override {
        if (session != VI_NULL) {
            EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
        }
    }
    // Lines written since the last call, as written.
    Lines SentAsWritten() {
        Lines lines(peer->written.begin() + static_cast<std::ptrdiff_t>(seen), peer->written.end());
        seen = peer->written.size();
        return lines;
    }
    // Lines written since the last call, without the check values they ask back; a marker line
    // alone becomes "".
    Lines Sent() {
        Lines lines = SentAsWritten();
        for (std::string& line : lines) {
            line = driver_test::CommandOf(line);
        }
        return lines;
    }
    ViSession Channels(const char* list = "101:110") { return QV5318_ChannelList(session, list); }

    driver_test::ScriptedInstrument instrument;
    std::shared_ptr<driver_test::ScriptedPeer> peer;
    ViSession session = VI_NULL;
    std::size_t seen = 0;
};

// The process locale a scan runs under: none of the lines or readings may depend on it.
enum class ProcessLocale { Classic, GermanDecimalComma };

class PyrovasScan : public ScriptedSession, public testing::WithParamInterface<ProcessLocale> {};

TEST_P(PyrovasScan, SendsExactlyTheDocumentedLinesAndReadsTheReadings) {
    std::optional<driver_test::GermanNumericLocale> german;
    if (GetParam() == ProcessLocale::GermanDecimalComma) {
        german.emplace();
        SKIP_WITHOUT_GERMAN_LOCALE(*german);
    }
    instrument.readings = driver_test::TenReadings();
    ASSERT_EQ(OpenAsPyrova(), VI_SUCCESS);
    for (const ViStatus status : scan_sequence::ConfigureScan(session)) {
        EXPECT_EQ(status, VI_SUCCESS);
    }
    const auto [status, readings] = driver_test::StartScan(session);
    EXPECT_EQ(status, VI_SUCCESS);
    const Lines sent = SentAsWritten();
    EXPECT_TRUE(protocol_doc::SameLines(PyrovaGoldenLines(), sent)) << testing::PrintToString(sent);
    ASSERT_EQ(readings.size(), 10u);
    EXPECT_DOUBLE_EQ(readings[0], 23.4);
    EXPECT_DOUBLE_EQ(readings[5], 23.45);
    EXPECT_DOUBLE_EQ(readings[9], 23.49);
}

INSTANTIATE_TEST_SUITE_P(Locales, PyrovasScan,
                         testing::Values(ProcessLocale::Classic, ProcessLocale::GermanDecimalComma),
                         [](const auto& test) {
                             return test.param == ProcessLocale::Classic ? "classic"
                                                                         : "german_decimal_comma";
                         });

TEST_F(ScriptedSession, PressingSetupScanAgainSendsOnlyWhatChanged) {
    ASSERT_EQ(OpenAsPyrova(), VI_SUCCESS);
    scan_sequence::ConfigureScan(session);
    Sent();
    for (const ViStatus status : scan_sequence::ConfigureScan(session)) {
        EXPECT_EQ(status, VI_SUCCESS);
    }
    EXPECT_EQ(Sent(), (Lines{"TRIG:DEL 0.1;*ESR?", "TRIG:DEL 0;*ESR?"}));
}

// What Setup Scan sends on a session opened one way or another: the reset state is trusted only
// after the driver's own confirmed *RST to an instrument that *IDN? named a QV5318, with Cache on.
struct ResetStateCase {
    const char* name;
    const char* options;
    bool idQuery, reset;
    std::size_t setupLines; // Setup Scan's lines on the fresh session
};

class ResetState : public ScriptedSession, public testing::WithParamInterface<ResetStateCase> {};

TEST_P(ResetState, DecidesWhatTheFirstSetupScanSends) {
    const auto& param = GetParam();
    ASSERT_EQ(Open(param.options, param.idQuery, param.reset), VI_SUCCESS);
    Sent();
    for (const ViStatus status : scan_sequence::ConfigureScan(session)) {
        EXPECT_EQ(status, VI_SUCCESS);
    }
    EXPECT_EQ(Sent().size(), param.setupLines);
}

// Pyrova's documented lines from the reset up to INIT.
std::size_t DocumentedSetupLines() {
    const Lines& lines = PyrovaGoldenLines();
    return lines.size() - 5; // *IDN?, *CLS;*RST;*OPC?;*ESR?, INIT and the two FETC?
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResetState,
    testing::Values(
        ResetStateCase{"identified_and_reset", kPyrovaOptions, true, true, DocumentedSetupLines()},
        ResetStateCase{"reset_of_an_unidentified_instrument", kPyrovaOptions, false, true, 14},
        ResetStateCase{"identified_not_reset", kPyrovaOptions, true, false, 14},
        ResetStateCase{"neither", kPyrovaOptions, false, false, 14},
        ResetStateCase{"cache_off", "QueryInstrStatus=1,Cache=0", true, true, 15}),
    [](const auto& test) { return std::string(test.param.name); });

std::size_t Bytes(const Lines& lines) {
    std::size_t bytes = 0;
    for (const std::string& line : lines) {
        bytes += line.size() + 1;
    }
    return bytes;
}

TEST(ResetState, TheFirstSetupScanSendsAtMostSixtyPercentOfTheBytesAndARepeatNoMore) {
    // Side by side: Pyrova's open, and the same instrument opened without the reset.
    struct Side {
        driver_test::ScriptedInstrument instrument;
        std::shared_ptr<driver_test::ScriptedPeer> peer;
        ViSession session = VI_NULL;
        std::size_t seen = 0;
        Lines Press() {
            for (const ViStatus status : scan_sequence::ConfigureScan(session)) {
                EXPECT_EQ(status, VI_SUCCESS);
            }
            Lines lines(peer->written.begin() + static_cast<std::ptrdiff_t>(seen),
                        peer->written.end());
            seen = peer->written.size();
            return lines;
        }
    };
    const auto options = qv5318::ParseOptions(kPyrovaOptions).options;
    Side reset, plain;
    ASSERT_EQ(qv5318::OpenSession(reset.instrument.Connect(reset.peer), options, true, true,
                                  &reset.session),
              VI_SUCCESS);
    ASSERT_EQ(qv5318::OpenSession(plain.instrument.Connect(plain.peer), options, true, false,
                                  &plain.session),
              VI_SUCCESS);
    reset.seen = reset.peer->written.size();
    plain.seen = plain.peer->written.size();
    const Lines first = reset.Press();
    const Lines today = plain.Press();
    EXPECT_LE(10 * Bytes(first), 6 * Bytes(today)) << Bytes(first) << " of " << Bytes(today);
    // Pressed again, both send the same commands (their check values differ).
    const auto commands = [](Lines lines) {
        for (std::string& line : lines) {
            line = driver_test::CommandOf(line);
        }
        return lines;
    };
    EXPECT_EQ(commands(reset.Press()), commands(plain.Press()));
    EXPECT_EQ(QV5318_close(reset.session), VI_SUCCESS);
    EXPECT_EQ(QV5318_close(plain.session), VI_SUCCESS);
}

TEST_F(ScriptedSession, AFailureDropsTheResetStateWithTheRestOfTheCache) {
    instrument.errors["ROUT:TERM"] = "-221,\"Settings conflict\"";
    ASSERT_EQ(OpenAsPyrova(), VI_SUCCESS);
    Sent();
    const auto statuses = scan_sequence::ConfigureScan(session);
    EXPECT_EQ(statuses[6], IVI_ERROR_INSTRUMENT_STATUS); // the input terminals, step 7
    // Step 8 sets the open-thermocouple check to its reset value: after the failure that is no
    // longer taken for granted.
    const Lines lines = Sent();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TEMP:TC:CHEC ON;*ESR?"), lines.end());
    // Pressed again: the steps before the failure send even their reset values.
    instrument.errors.clear();
    scan_sequence::ConfigureScan(session);
    const Lines again = Sent();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), "UNIT:TEMP C;*ESR?");
}

TEST_F(ScriptedSession, AFetchThatLosesStepDropsTheResetState) {
    instrument.readings = ""; // no readings, and no error with them: perhaps a stray line
    ASSERT_EQ(OpenAsPyrova(), VI_SUCCESS);
    double readings[10];
    ViInt32 count = -1;
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 0, 10, readings, &count),
              IVI_ERROR_UNEXPECTED_RESPONSE);
    Sent();
    // The reset value is no longer taken for granted: the line goes out (after the marker).
    EXPECT_EQ(QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_TEMPERATURE_UNITS,
                                         QV5318_VAL_UNITS_CELSIUS),
              VI_SUCCESS);
    const Lines lines = Sent();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "UNIT:TEMP C;*ESR?");
}

TEST_F(ScriptedSession, WithoutCacheEveryCallIsSent) {
    ASSERT_EQ(Open("QueryInstrStatus=1,Cache=0"), VI_SUCCESS);
    Sent();
    scan_sequence::ConfigureScan(session);
    const Lines first = Sent();
    EXPECT_EQ(first.size(), 15u);
    scan_sequence::ConfigureScan(session);
    EXPECT_EQ(Sent(), first);
}

// One call on a fresh session and the one line it must send (QueryInstrStatus off, so no
// status query and no reply).
struct LineCase {
    const char* name;
    std::function<ViStatus(ViSession session, ViSession channels)> call;
    const char* line;
};

class EachOperation : public ScriptedSession, public testing::WithParamInterface<LineCase> {};

TEST_P(EachOperation, SendsItsLine) {
    ASSERT_EQ(Open("QueryInstrStatus=0"), VI_SUCCESS);
    Sent();
    ASSERT_EQ(GetParam().call(session, Channels()), VI_SUCCESS);
    EXPECT_EQ(Sent(), Lines{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(
    Table, EachOperation,
    testing::Values(
        LineCase{
            "volts_fixed_range",
            [](ViSession, ViSession c) { return QV5318_ConfigureMeasurement(c, 1, 10.0, 1e-5); },
            "FUNC VOLT,(@101:110);:TEMP:RANG 10,(@101:110);:TEMP:RES 0.00001,(@101:110)"},
        LineCase{
            "range_auto_off",
            [](ViSession, ViSession c) { return QV5318_ConfigureMeasurement(c, 108, -2.0, 0.01); },
            "FUNC TEMP,(@101:110);:TEMP:RANG:AUTO OFF,(@101:110);:TEMP:RES 0.01,(@101:110)"},
        LineCase{
            "range_auto_once",
            [](ViSession, ViSession c) { return QV5318_ConfigureMeasurement(c, 108, -3.0, 1.0); },
            "FUNC TEMP,(@101:110);:TEMP:RANG:AUTO ONCE,(@101:110);:TEMP:RES 1,(@101:110)"},
        LineCase{"plain_session_means_every_channel",
                 [](ViSession s, ViSession) { return QV5318_ConfigureTransducerType(s, 4); },
                 "TEMP:TRAN FRTD,(@101:140)"},
        LineCase{"comma_list",
                 [](ViSession s, ViSession) {
                     return QV5318_ConfigureTransducerType(QV5318_ChannelList(s, "101,103,105:108"),
                                                           2);
                 },
                 "TEMP:TRAN THER,(@101,103,105:108)"},
        LineCase{"thermocouple_t_fixed",
                 [](ViSession, ViSession c) { return QV5318_ConfigureThermocouple(c, 11, 2); },
                 "TEMP:TC:TYPE T,(@101:110);:TEMP:TC:RJUN:TYPE FIX,(@101:110)"},
        LineCase{"aperture_seconds",
                 [](ViSession, ViSession c) { return QV5318_ConfigureApertureTimeInfo(c, 0.1, 0); },
                 "TEMP:APER 0.1,(@101:110)"},
        LineCase{
            "aperture_min_plc",
            [](ViSession, ViSession c) { return QV5318_ConfigureApertureTimeInfo(c, -1.0, 1); },
            "TEMP:NPLC MIN,(@101:110)"},
        LineCase{
            "aperture_max_seconds",
            [](ViSession, ViSession c) { return QV5318_ConfigureApertureTimeInfo(c, -3.0, 0); },
            "TEMP:APER MAX,(@101:110)"},
        LineCase{
            "filter_moving_off",
            [](ViSession, ViSession c) { return QV5318_ConfigureFilter(c, 1, 100, 0.0, VI_FALSE); },
            "TEMP:AVER:TCON MOV,(@101:110);:TEMP:AVER:COUN 100,(@101:110);:TEMP:AVER:WIND "
            "0,(@101:110);:TEMP:AVER OFF,(@101:110)"},
        LineCase{"trigger_external_auto_delay",
                 [](ViSession s, ViSession) { return QV5318_ConfigureTrigger(s, 2, -1.0); },
                 "TRIG:SOUR EXT;:TRIG:DEL:AUTO ON"},
        LineCase{"trigger_bus_auto_off_on_a_channel_session",
                 [](ViSession, ViSession c) { return QV5318_ConfigureTrigger(c, 3, -2.0); },
                 "TRIG:SOUR BUS;:TRIG:DEL:AUTO OFF"},
        LineCase{
            "multipoint_interval",
            [](ViSession, ViSession c) { return QV5318_ConfigureMultiPoint(c, 2, 5, 10, 0.5); },
            "ROUT:SCAN (@101:110);:TRIG:COUN 2;:SAMP:COUN 5;:SAMP:SOUR TIM;:SAMP:TIM 0.5"},
        LineCase{"units_kelvin",
                 [](ViSession s, ViSession) {
                     return QV5318_SetAttributeViInt32(s, nullptr, QV5318_ATTR_TEMPERATURE_UNITS,
                                                       3);
                 },
                 "UNIT:TEMP K"},
        LineCase{"front_terminals",
                 [](ViSession s, ViSession) {
                     return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_INPUT_TERMINALS, 0);
                 },
                 "ROUT:TERM FRON"},
        LineCase{"open_check_off",
                 [](ViSession s, ViSession) {
                     return QV5318_SetAttributeViInt32(s, nullptr, QV5318_ATTR_OPEN_TC_CHECK, 0);
                 },
                 "TEMP:TC:CHEC OFF"},
        LineCase{"display_off_on_a_channel_session",
                 [](ViSession, ViSession c) {
                     return QV5318_SetAttributeViBoolean(c, nullptr, QV5318_ATTR_DISPLAY_ENABLED,
                                                         0);
                 },
                 "DISP OFF"},
        LineCase{"channel_delay_a_minute",
                 [](ViSession s, ViSession) {
                     return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_CHANNEL_DELAY_MS, 60000);
                 },
                 "ROUT:CHAN:DEL 60"},
        LineCase{"auto_zero_once",
                 [](ViSession s, ViSession) {
                     return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_AUTO_ZERO, 1);
                 },
                 "ZERO:AUTO ONCE"},
        LineCase{"initiate", [](ViSession s, ViSession) { return QV5318_Initiate(s); }, "INIT"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScriptedSession, CacheFollowsTheInstrumentsSideEffects) {
    ASSERT_EQ(Open("QueryInstrStatus=0"), VI_SUCCESS);
    const ViSession c = Channels();
    Sent();
    // A fixed range turns auto-range off: asking for auto again must be sent.
    QV5318_ConfigureMeasurement(c, 108, -1.0, 0.001);
    QV5318_ConfigureMeasurement(c, 108, 100.0, 0.001);
    QV5318_ConfigureMeasurement(c, 108, -1.0, 0.001);
    EXPECT_EQ(Sent(), (Lines{"FUNC TEMP,(@101:110);:TEMP:RANG:AUTO ON,(@101:110);:TEMP:RES "
                             "0.001,(@101:110)",
                             "TEMP:RANG 100,(@101:110)", "TEMP:RANG:AUTO ON,(@101:110)"}));
    // Aperture and NPLC set the same time; ONCE is never taken as already done.
    QV5318_ConfigureApertureTimeInfo(c, -2.0, 1);
    QV5318_ConfigureApertureTimeInfo(c, 0.02, 0);
    QV5318_ConfigureApertureTimeInfo(c, -2.0, 1);
    QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_AUTO_ZERO, 1);
    QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_AUTO_ZERO, 1);
    EXPECT_EQ(Sent(), (Lines{"TEMP:NPLC DEF,(@101:110)", "TEMP:APER 0.02,(@101:110)",
                             "TEMP:NPLC DEF,(@101:110)", "ZERO:AUTO ONCE", "ZERO:AUTO ONCE"}));
    // Auto trigger delay makes the cached delay unknown.
    QV5318_ConfigureTrigger(session, 1, 0.5);
    QV5318_ConfigureTrigger(session, 1, -1.0);
    QV5318_ConfigureTrigger(session, 1, 0.5);
    QV5318_ConfigureTrigger(session, 1, -2.0);
    EXPECT_EQ(Sent(), (Lines{"TRIG:SOUR IMM;:TRIG:DEL 0.5", "TRIG:DEL:AUTO ON", "TRIG:DEL 0.5"}));
}

TEST_F(ScriptedSession, CacheIsKeptPerChannel) {
    ASSERT_EQ(Open("QueryInstrStatus=0"), VI_SUCCESS);
    Sent();
    QV5318_ConfigureThermocouple(Channels("101:110"), 7, 1);
    QV5318_ConfigureThermocouple(Channels("105:106"), 7, 1); // held already
    QV5318_ConfigureThermocouple(Channels("101:111"), 7, 1); // 111 is new
    QV5318_ConfigureThermocouple(Channels("101,111"), 6, 1); // only the type changes
    EXPECT_EQ(Sent(), (Lines{"TEMP:TC:TYPE K,(@101:110);:TEMP:TC:RJUN:TYPE INT,(@101:110)",
                             "TEMP:TC:TYPE K,(@101:111);:TEMP:TC:RJUN:TYPE INT,(@101:111)",
                             "TEMP:TC:TYPE J,(@101,111)"}));
}

TEST_F(ScriptedSession, QueryInstrStatusReportsAnInstrumentError) {
    instrument.errors["TEMP:RES"] = "-222,\"Data out of range\"";
    ASSERT_EQ(Open("QueryInstrStatus=1,RangeCheck=0"), VI_SUCCESS);
    QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_TEMPERATURE_UNITS, 1);
    Sent();
    EXPECT_EQ(QV5318_ConfigureMeasurement(Channels(), 108, -1.0, 5.0), IVI_ERROR_INSTRUMENT_STATUS);
    // The event status flagged an error: the queue gives it and is cleared, so the next call's
    // status is its own.
    EXPECT_EQ(Sent(), (Lines{"FUNC TEMP,(@101:110);:TEMP:RANG:AUTO ON,(@101:110);:TEMP:RES "
                             "5,(@101:110);*ESR?",
                             "SYST:ERR?;*CLS"}));
    const std::string message = MessageFor(session, IVI_ERROR_INSTRUMENT_STATUS);
    EXPECT_EQ(message.rfind("QV5318: The instrument refused a setting. Correct what it names, then "
                            "configure again: -222,",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("Data out of range"), std::string::npos) << message;
    // The failure made the cache forget even the settings that did take.
    EXPECT_EQ(QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_TEMPERATURE_UNITS, 1),
              VI_SUCCESS);
    EXPECT_EQ(Sent(), Lines{"UNIT:TEMP C;*ESR?"});
}

TEST_F(ScriptedSession, AnInstrumentErrorStaysTheStatusWhenReadingItFails) {
    instrument.errors["DISP"] = "-113,\"Undefined header\"";
    ASSERT_EQ(Open("QueryInstrStatus=1"), VI_SUCCESS);
    // The line goes down right after the instrument's answer, before its error queue is read.
    peer->respond = [answer = peer->respond, this](const std::string& line) {
        peer->hungUp = true;
        return answer(line);
    };
    EXPECT_EQ(QV5318_SetAttributeViBoolean(session, "", QV5318_ATTR_DISPLAY_ENABLED, 1),
              IVI_ERROR_INSTRUMENT_STATUS);
    const std::string message = MessageFor(session, IVI_ERROR_INSTRUMENT_STATUS);
    EXPECT_NE(message.find("a command error"), std::string::npos) << message;
    EXPECT_NE(message.find("reading its error queue failed"), std::string::npos) << message;
    EXPECT_NE(message.find("hung up"), std::string::npos) << message;
}

TEST_F(ScriptedSession, AGarbledStatusReplyIsAnUnexpectedResponse) {
    instrument.statusFields["DISP"] = "what?";
    ASSERT_EQ(Open("QueryInstrStatus=1"), VI_SUCCESS);
    EXPECT_EQ(QV5318_SetAttributeViBoolean(session, "", QV5318_ATTR_DISPLAY_ENABLED, 1),
              IVI_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_NE(MessageFor(session, IVI_ERROR_UNEXPECTED_RESPONSE).find("\"what?\""),
              std::string::npos);
}

TEST_F(ScriptedSession, ATimeoutForgetsTheCache) {
    ASSERT_EQ(Open("QueryInstrStatus=1"), VI_SUCCESS);
    QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_INPUT_TERMINALS, 1);
    instrument.silent = true;
    EXPECT_EQ(QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_OPEN_TC_CHECK, 1),
              VI_ERROR_TMO);
    instrument.silent = false;
    Sent();
    // Out of step after the timeout: the marker exchange first, then the line again, since the
    // cache no longer vouches for it.
    EXPECT_EQ(QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_INPUT_TERMINALS, 1),
              VI_SUCCESS);
    const Lines sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "") << "a marker alone";
    EXPECT_EQ(sent[1], "ROUT:TERM REAR;*ESR?");
}

// A call that RangeCheck must stop before anything reaches the instrument.
struct BadCallCase {
    const char* name;
    std::function<ViStatus(ViSession session, ViSession channels)> call;
};

class RangeCheck : public ScriptedSession, public testing::WithParamInterface<BadCallCase> {};

TEST_P(RangeCheck, RejectsTheValueWithoutIO) {
    ASSERT_EQ(Open("QueryInstrStatus=1"), VI_SUCCESS);
    const ViSession channels = Channels();
    Sent();
    const ViStatus status = GetParam().call(session, channels);
    EXPECT_EQ(status, IVI_ERROR_INVALID_VALUE);
    EXPECT_TRUE(Sent().empty());
    const std::string message = MessageFor(session, status);
    EXPECT_NE(message.find("QV5318_"), std::string::npos) << message;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, RangeCheck,
    testing::Values(
        BadCallCase{
            "function",
            [](ViSession, ViSession c) { return QV5318_ConfigureMeasurement(c, 2, -1.0, 0.001); }},
        BadCallCase{
            "range_zero",
            [](ViSession, ViSession c) { return QV5318_ConfigureMeasurement(c, 108, 0.0, 0.001); }},
        BadCallCase{"range_code",
                    [](ViSession, ViSession c) {
                        return QV5318_ConfigureMeasurement(c, 108, -4.0, 0.001);
                    }},
        BadCallCase{
            "range_huge",
            [](ViSession, ViSession c) { return QV5318_ConfigureMeasurement(c, 108, 1e5, 0.001); }},
        BadCallCase{
            "resolution",
            [](ViSession, ViSession c) { return QV5318_ConfigureMeasurement(c, 108, -1.0, 2.0); }},
        BadCallCase{
            "resolution_nan",
            [](ViSession, ViSession c) { return QV5318_ConfigureMeasurement(c, 108, -1.0, kNaN); }},
        BadCallCase{"transducer",
                    [](ViSession, ViSession c) { return QV5318_ConfigureTransducerType(c, 5); }},
        BadCallCase{"thermocouple_c",
                    [](ViSession, ViSession c) { return QV5318_ConfigureThermocouple(c, 2, 1); }},
        BadCallCase{"junction",
                    [](ViSession, ViSession c) { return QV5318_ConfigureThermocouple(c, 7, 3); }},
        BadCallCase{
            "aperture_units",
            [](ViSession, ViSession c) { return QV5318_ConfigureApertureTimeInfo(c, 1.0, 2); }},
        BadCallCase{
            "aperture_plc",
            [](ViSession, ViSession c) { return QV5318_ConfigureApertureTimeInfo(c, 200.0, 1); }},
        BadCallCase{
            "aperture_seconds",
            [](ViSession, ViSession c) { return QV5318_ConfigureApertureTimeInfo(c, 3.0, 0); }},
        BadCallCase{
            "aperture_code",
            [](ViSession, ViSession c) { return QV5318_ConfigureApertureTimeInfo(c, -4.0, 1); }},
        BadCallCase{
            "filter_type",
            [](ViSession, ViSession c) { return QV5318_ConfigureFilter(c, 3, 10, 0.1, 1); }},
        BadCallCase{"filter_count",
                    [](ViSession, ViSession c) { return QV5318_ConfigureFilter(c, 2, 0, 0.1, 1); }},
        BadCallCase{
            "filter_window",
            [](ViSession, ViSession c) { return QV5318_ConfigureFilter(c, 2, 10, 10.5, 1); }},
        BadCallCase{"trigger_source",
                    [](ViSession s, ViSession) { return QV5318_ConfigureTrigger(s, 4, 0.0); }},
        BadCallCase{"trigger_delay",
                    [](ViSession s, ViSession) { return QV5318_ConfigureTrigger(s, 1, -3.0); }},
        BadCallCase{"trigger_delay_long",
                    [](ViSession s, ViSession) { return QV5318_ConfigureTrigger(s, 1, 3601.0); }},
        BadCallCase{
            "trigger_count",
            [](ViSession, ViSession c) { return QV5318_ConfigureMultiPoint(c, 0, 10, 1, 0.0); }},
        BadCallCase{
            "sample_count",
            [](ViSession, ViSession c) { return QV5318_ConfigureMultiPoint(c, 1, 50001, 1, 0.0); }},
        BadCallCase{
            "sample_trigger",
            [](ViSession, ViSession c) { return QV5318_ConfigureMultiPoint(c, 1, 10, 2, 0.0); }},
        BadCallCase{
            "sample_interval",
            [](ViSession, ViSession c) { return QV5318_ConfigureMultiPoint(c, 1, 10, 10, -1.0); }},
        BadCallCase{"units",
                    [](ViSession s, ViSession) {
                        return QV5318_SetAttributeViInt32(s, nullptr, QV5318_ATTR_TEMPERATURE_UNITS,
                                                          4);
                    }},
        BadCallCase{"terminals",
                    [](ViSession s, ViSession) {
                        return QV5318_SetAttributeViInt32(s, nullptr, QV5318_ATTR_INPUT_TERMINALS,
                                                          2);
                    }},
        BadCallCase{"channel_delay",
                    [](ViSession s, ViSession) {
                        return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_CHANNEL_DELAY_MS,
                                                          60001);
                    }},
        BadCallCase{"auto_zero",
                    [](ViSession s, ViSession) {
                        return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_AUTO_ZERO, -1);
                    }},
        BadCallCase{"fetch_time",
                    [](ViSession s, ViSession) {
                        double r[1];
                        ViInt32 n;
                        return QV5318_FetchMultiPoint(s, -2, 1, r, &n);
                    }},
        BadCallCase{"fetch_size",
                    [](ViSession s, ViSession) {
                        double r[1];
                        ViInt32 n;
                        return QV5318_FetchMultiPoint(s, 0, -1, r, &n);
                    }}),
    [](const auto& test) { return std::string(test.param.name); });

// A range RangeCheck enforces: both ends are taken, a value just outside either end is not.
struct RangeEdgeCase {
    const char* name;
    std::function<ViStatus(ViSession session, ViSession channels, double value)> call;
    double min, max;
    double below, above; // just outside
};

class RangeEdges : public ScriptedSession, public testing::WithParamInterface<RangeEdgeCase> {};

TEST_P(RangeEdges, TakeBothEndsAndNothingJustOutside) {
    const auto& param = GetParam();
    ASSERT_EQ(Open("QueryInstrStatus=1,Cache=0"), VI_SUCCESS);
    const ViSession channels = Channels();
    Sent();
    EXPECT_EQ(param.call(session, channels, param.min), VI_SUCCESS) << param.min;
    EXPECT_EQ(param.call(session, channels, param.max), VI_SUCCESS) << param.max;
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_EQ(param.call(session, channels, param.below), IVI_ERROR_INVALID_VALUE) << param.below;
    EXPECT_EQ(param.call(session, channels, param.above), IVI_ERROR_INVALID_VALUE) << param.above;
    EXPECT_TRUE(Sent().empty());
}

ViInt32 Int(double value) {
    return static_cast<ViInt32>(value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RangeEdges,
    testing::Values(
        RangeEdgeCase{"measurement_range",
                      [](ViSession, ViSession c, double v) {
                          return QV5318_ConfigureMeasurement(c, 108, v, 0.001);
                      },
                      0.001, 1e4, 0.000999, 10000.01},
        RangeEdgeCase{"resolution",
                      [](ViSession, ViSession c, double v) {
                          return QV5318_ConfigureMeasurement(c, 108, -1.0, v);
                      },
                      1e-5, 1.0, 0.0000099, 1.000001},
        RangeEdgeCase{"aperture_power_cycles",
                      [](ViSession, ViSession c, double v) {
                          return QV5318_ConfigureApertureTimeInfo(c, v, 1);
                      },
                      0.02, 100.0, 0.0199, 100.01},
        RangeEdgeCase{"aperture_seconds",
                      [](ViSession, ViSession c, double v) {
                          return QV5318_ConfigureApertureTimeInfo(c, v, 0);
                      },
                      0.0004, 2.0, 0.000399, 2.0001},
        RangeEdgeCase{"filter_count",
                      [](ViSession, ViSession c, double v) {
                          return QV5318_ConfigureFilter(c, 2, Int(v), 0.1, VI_TRUE);
                      },
                      1, 100, 0, 101},
        RangeEdgeCase{"filter_window",
                      [](ViSession, ViSession c, double v) {
                          return QV5318_ConfigureFilter(c, 2, 10, v, VI_TRUE);
                      },
                      0.0, 10.0, -0.001, 10.001},
        RangeEdgeCase{
            "trigger_delay",
            [](ViSession s, ViSession, double v) { return QV5318_ConfigureTrigger(s, 1, v); }, 0.0,
            3600.0, -0.001, 3600.001},
        RangeEdgeCase{"trigger_count",
                      [](ViSession, ViSession c, double v) {
                          return QV5318_ConfigureMultiPoint(c, Int(v), 10, 1, 0.0);
                      },
                      1, 50000, 0, 50001},
        RangeEdgeCase{"sample_count",
                      [](ViSession, ViSession c, double v) {
                          return QV5318_ConfigureMultiPoint(c, 1, Int(v), 1, 0.0);
                      },
                      1, 50000, 0, 50001},
        RangeEdgeCase{"sample_interval",
                      [](ViSession, ViSession c, double v) {
                          return QV5318_ConfigureMultiPoint(c, 1, 10, QV5318_VAL_INTERVAL, v);
                      },
                      0.0, 3600.0, -0.001, 3600.001},
        RangeEdgeCase{"channel_delay_ms",
                      [](ViSession s, ViSession, double v) {
                          return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_CHANNEL_DELAY_MS,
                                                            Int(v));
                      },
                      0, 60000, -1, 60001},
        RangeEdgeCase{"temperature_units",
                      [](ViSession s, ViSession, double v) {
                          return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_TEMPERATURE_UNITS,
                                                            Int(v));
                      },
                      QV5318_VAL_UNITS_CELSIUS, QV5318_VAL_UNITS_KELVIN, 0, 4},
        RangeEdgeCase{"input_terminals",
                      [](ViSession s, ViSession, double v) {
                          return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_INPUT_TERMINALS,
                                                            Int(v));
                      },
                      QV5318_VAL_TERMINALS_FRONT, QV5318_VAL_TERMINALS_CARD, -1, 2},
        RangeEdgeCase{"open_thermocouple_check",
                      [](ViSession s, ViSession, double v) {
                          return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_OPEN_TC_CHECK,
                                                            Int(v));
                      },
                      0, 1, -1, 2},
        RangeEdgeCase{"auto_zero",
                      [](ViSession s, ViSession, double v) {
                          return QV5318_SetAttributeViInt32(s, "", QV5318_ATTR_AUTO_ZERO, Int(v));
                      },
                      QV5318_VAL_AUTO_ZERO_OFF, QV5318_VAL_AUTO_ZERO_ON, -1, 3}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScriptedSession, WithoutRangeCheckNumbersGoToTheInstrumentButWordsStillNeedAMeaning) {
    ASSERT_EQ(Open("RangeCheck=0"), VI_SUCCESS);
    Sent();
    EXPECT_EQ(QV5318_SetAttributeViInt32(session, "", QV5318_ATTR_CHANNEL_DELAY_MS, 70000),
              VI_SUCCESS);
    EXPECT_EQ(QV5318_ConfigureTrigger(session, 1, 4000.0), VI_SUCCESS);
    EXPECT_EQ(Sent(), (Lines{"ROUT:CHAN:DEL 70", "TRIG:SOUR IMM;:TRIG:DEL 4000"}));
    EXPECT_EQ(QV5318_SetAttributeViInt32(session, "", QV5318_ATTR_AUTO_ZERO, 7),
              IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(QV5318_ConfigureTrigger(session, 1, kNaN), IVI_ERROR_INVALID_VALUE);
    EXPECT_TRUE(Sent().empty());
}

struct AttributeCase {
    const char* name;
    std::function<ViStatus(ViSession)> call;
    ViStatus status;
};

class AttributeErrors : public ScriptedSession,
                        public testing::WithParamInterface<AttributeCase> {};

TEST_P(AttributeErrors, AreReportedWithoutIO) {
    ASSERT_EQ(Open("QueryInstrStatus=1"), VI_SUCCESS);
    Sent();
    EXPECT_EQ(GetParam().call(session), GetParam().status);
    EXPECT_TRUE(Sent().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AttributeErrors,
    testing::Values(AttributeCase{"unknown_id",
                                  [](ViSession s) {
                                      return QV5318_SetAttributeViInt32(s, nullptr, 1150999, 1);
                                  },
                                  IVI_ERROR_INVALID_ATTRIBUTE},
                    AttributeCase{"class_id",
                                  [](ViSession s) {
                                      return QV5318_SetAttributeViInt32(s, nullptr, 1250001, 1);
                                  },
                                  IVI_ERROR_INVALID_ATTRIBUTE},
                    AttributeCase{"boolean_setter_on_int32",
                                  [](ViSession s) {
                                      return QV5318_SetAttributeViBoolean(
                                          s, "", QV5318_ATTR_CHANNEL_DELAY_MS, 1);
                                  },
                                  QV5318_ERROR_ATTRIBUTE_TYPE_MISMATCH},
                    AttributeCase{"int32_setter_on_boolean",
                                  [](ViSession s) {
                                      return QV5318_SetAttributeViInt32(
                                          s, "", QV5318_ATTR_DISPLAY_ENABLED, 1);
                                  },
                                  QV5318_ERROR_ATTRIBUTE_TYPE_MISMATCH},
                    AttributeCase{"channel_name",
                                  [](ViSession s) {
                                      return QV5318_SetAttributeViInt32(s, "101",
                                                                        QV5318_ATTR_AUTO_ZERO, 2);
                                  },
                                  IVI_ERROR_UNKNOWN_CHANNEL_NAME},
                    AttributeCase{"channel_name_boolean",
                                  [](ViSession s) {
                                      return QV5318_SetAttributeViBoolean(
                                          s, " ", QV5318_ATTR_DISPLAY_ENABLED, 1);
                                  },
                                  IVI_ERROR_UNKNOWN_CHANNEL_NAME}),
    [](const auto& test) { return std::string(test.param.name); });

ViStatus OpenSimulated(ViSession* session) {
    return QV5318_InitWithOptions("ASRL1::INSTR", VI_TRUE, VI_TRUE, "Simulate=1", session);
}

TEST_F(ScriptedSession, SimulatedFetchFollowsCountsUnitsAndRoom) {
    ASSERT_EQ(OpenSimulated(&session), VI_SUCCESS);
    QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_TEMPERATURE_UNITS, 2);
    QV5318_ConfigureMeasurement(Channels(), 108, -1.0, 0.001);
    QV5318_ConfigureMultiPoint(Channels(), 3, 10, 1, 0.0);
    std::vector<double> readings(25);
    ViInt32 count = 0;
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 0, 25, readings.data(), &count), VI_SUCCESS);
    EXPECT_EQ(count, 25);         // 30 readings, room for 25
    EXPECT_GT(readings[0], 59.0); // °F
    EXPECT_LT(readings[0], 95.0);
}

TEST_F(ScriptedSession, ASimulatedScanPastTheReadingMemoryGivesAFullMemory) {
    ASSERT_EQ(OpenSimulated(&session), VI_SUCCESS);
    ASSERT_EQ(QV5318_ConfigureMultiPoint(session, 1000, 100, 1, 0.0), VI_SUCCESS);
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    std::vector<double> readings(100000, -1.0);
    ViInt32 count = 0;
    const ViStatus status = QV5318_FetchMultiPoint(session, 0, 100000, readings.data(), &count);
    EXPECT_EQ(status, VI_SUCCESS) << MessageFor(session, status);
    EXPECT_EQ(count, 50000);
    EXPECT_EQ(readings[50000], -1.0);
}

struct FetchCase {
    const char* name;
    bool withStatus;
    const char* reply; // nullptr: no reply at all
    int room;
    ViStatus status;
    int count;
    std::vector<int> overRange;        // indices stored as NaN
    const char* sampleCount = nullptr; // the instrument's answer to SAMP:COUN?, if not the reply's
};

class Fetch : public ScriptedSession, public testing::WithParamInterface<FetchCase> {};

TEST_P(Fetch, TurnsTheReplyIntoReadingsAndAStatus) {
    const auto& param = GetParam();
    ASSERT_EQ(Open(param.withStatus ? "QueryInstrStatus=1" : "QueryInstrStatus=0"), VI_SUCCESS);
    if (param.reply == nullptr) {
        instrument.silent = true;
    } else {
        instrument.readings = param.reply;
        // The scan the instrument says it was set up for (the session does not know): as many
        // readings as the reply holds.
        const std::string field(param.reply, std::strcspn(param.reply, ";"));
        instrument.counts["SAMP:COUN"] =
            std::to_string(std::count(field.begin(), field.end(), ',') + 1);
        if (param.sampleCount != nullptr) {
            instrument.counts["SAMP:COUN"] = param.sampleCount;
        }
    }
    std::vector<double> readings(static_cast<std::size_t>(param.room) + 1, -1.0);
    ViInt32 count = -1;
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 0, param.room, readings.data(), &count),
              param.status);
    EXPECT_EQ(count, param.count);
    for (const int i : param.overRange) {
        EXPECT_TRUE(std::isnan(readings[static_cast<std::size_t>(i)])) << i;
    }
    EXPECT_EQ(readings[static_cast<std::size_t>(param.room)], -1.0);
    if (param.status != VI_SUCCESS) {
        const std::string message = MessageFor(session, param.status);
        EXPECT_GT(message.size(), qv5318::StatusText(param.status).size() + 10) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Fetch,
    testing::Values(
        FetchCase{"readings", true, "1,2,3", 800, VI_SUCCESS, 3, {}},
        FetchCase{"without_status", false, "+2.3E+01,2.4E+01", 800, VI_SUCCESS, 2, {}},
        FetchCase{"more_than_room", true, "1,2,3,4,5", 3, VI_SUCCESS, 3, {}},
        FetchCase{
            "over_range", true, "+2.3E+01,+9.9000000E+37,24", 800, IVIDMM_WARN_OVER_RANGE, 3, {1}},
        // A reply that is no scan's readings fails however little room the caller gave, and
        // none of its readings counts.
        FetchCase{"garbage", true, "1,2,#!,4", 800, IVI_ERROR_UNEXPECTED_RESPONSE, 0, {}},
        FetchCase{"garbage_past_the_room", true, "1,2,#!", 2, IVI_ERROR_UNEXPECTED_RESPONSE, 0, {}},
        FetchCase{"garbage_with_no_room", false, "1,NAN", 0, IVI_ERROR_UNEXPECTED_RESPONSE, 0, {}},
        FetchCase{"empty_with_no_room", false, "", 0, IVI_ERROR_UNEXPECTED_RESPONSE, 0, {}},
        FetchCase{"readings_with_no_room", false, "1,2", 0, VI_SUCCESS, 0, {}},
        FetchCase{"empty_without_status", false, "", 800, IVI_ERROR_UNEXPECTED_RESPONSE, 0, {}},
        FetchCase{"extra_field", false, "1,2;3", 800, IVI_ERROR_UNEXPECTED_RESPONSE, 0, {}},
        // The count the readings are checked against cannot be read: none is taken unchecked.
        FetchCase{"sample_count_unreadable",
                  false,
                  "1,2",
                  800,
                  IVI_ERROR_UNEXPECTED_RESPONSE,
                  0,
                  {},
                  "#!"},
        FetchCase{"timeout", true, nullptr, 800, IVIDMM_ERROR_MAX_TIME_EXCEEDED, 0, {}}),
    [](const auto& test) { return std::string(test.param.name); });

// A reset line one of whose commands the instrument refused (a "*RST" that lost a byte on the
// way, say) is no reset: the event status it reads back flags the error, and no *CLS after it
// can wipe the flag.
TEST_F(ScriptedSession, AResetLineTheInstrumentFlaggedIsNoReset) {
    instrument.statusFields["*RST"] = "32";
    EXPECT_EQ(OpenAsPyrova(), IVI_ERROR_RESET_FAILED);
    EXPECT_EQ(session, VI_NULL);
    const std::string message = MessageFor(VI_NULL, IVI_ERROR_RESET_FAILED);
    EXPECT_NE(message.find("flagged an error (event status 32) for \"*CLS;*RST;*OPC?;*ESR?\""),
              std::string::npos)
        << message;
    instrument.statusFields.clear();
    EXPECT_EQ(OpenAsPyrova(), VI_SUCCESS);
}

// An instrument that refuses the scan while its channels still have the settings of the driver's
// own reset: the message says so and what to do; after a setup the same refusal is an instrument
// error like any other.
TEST_F(ScriptedSession, AScanRefusedWithTheResetsSettingsSaysSo) {
    ASSERT_EQ(OpenAsPyrova(), VI_SUCCESS);
    instrument.errors["INIT"] = "-221,\"Settings conflict\"";
    EXPECT_EQ(QV5318_Initiate(session), IVI_ERROR_INSTRUMENT_STATUS);
    EXPECT_EQ(MessageFor(session, IVI_ERROR_INSTRUMENT_STATUS),
              "QV5318: The instrument refused: its settings are the reset's. Configure the "
              "measurement, then start again: -221,\"Settings conflict\" for \"INIT;*ESR?\".");

    ASSERT_EQ(QV5318_close(session), VI_SUCCESS);
    ASSERT_EQ(OpenAsPyrova(), VI_SUCCESS);
    for (const ViStatus status : scan_sequence::ConfigureScan(session)) {
        ASSERT_EQ(status, VI_SUCCESS);
    }
    EXPECT_EQ(QV5318_Initiate(session), IVI_ERROR_INSTRUMENT_STATUS);
    EXPECT_EQ(MessageFor(session, IVI_ERROR_INSTRUMENT_STATUS)
                  .rfind("QV5318: The instrument reported an error. Correct what it names, then "
                         "try again: -221,",
                         0),
              0u);
}

// Pyrova's scan of ten readings, set up on a session opened as Pyrova opens it.
class PyrovaFetch : public ScriptedSession {
protected:
    void SetUp() override {
        ASSERT_EQ(OpenAsPyrova(), VI_SUCCESS);
        for (const ViStatus status : scan_sequence::ConfigureScan(session)) {
            ASSERT_EQ(status, VI_SUCCESS);
        }
        ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
        Sent();
    }
    ViStatus Fetch() {
        readings.assign(20, -1.0);
        count = -1;
        return QV5318_FetchMultiPoint(session, 1000, 20, readings.data(), &count);
    }
    std::size_t Fetches() {
        const Lines lines = Sent();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), "FETC?;*ESR?"));
    }
    // The ten readings with reading `index` one digit short, as a dropped byte leaves it.
    static std::string OneDigitShort(int index) {
        std::string text = driver_test::TenReadings();
        text.erase(static_cast<std::size_t>(index) * 15 + 4, 1);
        return text;
    }

    std::vector<double> readings;
    ViInt32 count = -1;
};

TEST_F(PyrovaFetch, ADamagedReadingIsFetchedAgainAndOnlyTwoCopiesThatAgreeAreReturned) {
    // Damage that keeps the form (a digit turned into another, a flipped sign) as well as damage
    // that does not: a copy is taken only when another copy agrees with it.
    std::string digit = driver_test::TenReadings();
    digit[6] = '9';
    std::string sign = driver_test::TenReadings();
    sign[15] = '-';
    for (const std::string& damaged : {OneDigitShort(3), digit, sign}) {
        instrument.readings = driver_test::TenReadings();
        instrument.readingCopies = {damaged};
        ASSERT_EQ(Fetch(), VI_SUCCESS) << MessageFor(session, IVI_ERROR_UNEXPECTED_RESPONSE);
        EXPECT_EQ(Fetches(), 3u) << damaged;
        ASSERT_EQ(count, 10);
        EXPECT_DOUBLE_EQ(readings[0], 23.4);
        EXPECT_DOUBLE_EQ(readings[1], 23.41);
        EXPECT_DOUBLE_EQ(readings[3], 23.43);
        // The damaged copy second: the third agrees with the first.
        instrument.readingCopies = {driver_test::TenReadings(), damaged};
        ASSERT_EQ(Fetch(), VI_SUCCESS);
        EXPECT_EQ(Fetches(), 3u) << damaged;
        EXPECT_DOUBLE_EQ(readings[1], 23.41);
    }
}

TEST_F(PyrovaFetch, NoTwoCopiesAlikeGivesNoReadingsAsSuccess) {
    instrument.readingCopies = {OneDigitShort(1), OneDigitShort(2), OneDigitShort(5),
                                OneDigitShort(7)};
    EXPECT_EQ(Fetch(), IVI_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_EQ(Fetches(), 4u);
    EXPECT_EQ(count, 0);
    EXPECT_NE(MessageFor(session, IVI_ERROR_UNEXPECTED_RESPONSE).find("agreed"), std::string::npos);
}

TEST_F(PyrovaFetch, AnInstrumentWhoseFormsVaryCostsNoMoreFetchesThanAnyOther) {
    instrument.readings = "23.4,23.41,-1,0.5,23,23.45,23.46,23.47,23.48,23.49";
    for (int press = 0; press < 2; ++press) {
        ASSERT_EQ(Fetch(), VI_SUCCESS);
        EXPECT_EQ(Fetches(), 2u);
        EXPECT_DOUBLE_EQ(readings[2], -1.0);
    }
}

TEST_F(PyrovaFetch, AReadingCountOtherThanTheScansIsFetchedAgainAndThenRefused) {
    instrument.readings = driver_test::TenReadings() + ",+2.3500000E+01";
    EXPECT_EQ(Fetch(), IVI_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_EQ(Fetches(), 4u);
    EXPECT_NE(MessageFor(session, IVI_ERROR_UNEXPECTED_RESPONSE).find("11 readings, more than"),
              std::string::npos);
    // Refused again on the next press: the scan's count outlives the failure.
    EXPECT_EQ(Fetch(), IVI_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_NE(MessageFor(session, IVI_ERROR_UNEXPECTED_RESPONSE).find("11 readings, more than"),
              std::string::npos);
}

TEST_F(PyrovaFetch, AReadingNoTypeKThermocoupleCanGiveIsOverRangeNeverAReading) {
    // In both copies alike: what the instrument sent, yet no temperature of a type K
    // thermocouple (-270 to 1372 degrees C); the instrument's own over-range value stays one.
    std::string text = driver_test::TenReadings();
    text.replace(15 * 4 + 11, 3, "+03"); // 2344 degrees
    text.replace(15 * 6 + 11, 3, "+38"); // 2.346E+38: past the over-range value, so one
    instrument.readings = text;
    EXPECT_EQ(Fetch(), IVIDMM_WARN_OVER_RANGE);
    ASSERT_EQ(count, 10);
    EXPECT_TRUE(std::isnan(readings[4]));
    EXPECT_TRUE(std::isnan(readings[6]));
    EXPECT_DOUBLE_EQ(readings[5], 23.45);
}

TEST_F(PyrovaFetch, EachReadingIsHeldToItsOwnChannelsThermocoupleInTheUnitInUse) {
    // Channel 101 of type K (-270 to 1372 degrees C), channel 102 of type T (-270 to 400).
    struct Case {
        ViInt32 unit;
        double first;  // channel 101's reading
        double second; // channel 102's reading
        bool firstPossible;
        bool secondPossible;
    };
    const Case cases[] = {
        {QV5318_VAL_UNITS_KELVIN, 1500.0, 2.0, true, false},        // 1226.85 C; -271.15 C
        {QV5318_VAL_UNITS_FAHRENHEIT, 2480.0, -460.0, true, false}, // 1360 C; -273.3 C
        {QV5318_VAL_UNITS_CELSIUS, 1000.0, 1000.0, true, false},    // type K holds it, T not
        {QV5318_VAL_UNITS_CELSIUS, -260.0, 390.0, true, true},
    };
    ASSERT_EQ(QV5318_ConfigureThermocouple(Channels("102"), QV5318_VAL_TEMP_TC_T,
                                           QV5318_VAL_TEMP_REF_JUNC_INTERNAL),
              VI_SUCCESS);
    for (const Case& c : cases) {
        ASSERT_EQ(
            QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_TEMPERATURE_UNITS, c.unit),
            VI_SUCCESS);
        ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
        char first[32];
        char second[32];
        std::snprintf(first, sizeof first, "%+.7E", c.first);
        std::snprintf(second, sizeof second, "%+.7E", c.second);
        instrument.readings =
            std::string(first) + "," + second + driver_test::TenReadings().substr(2 * 15 - 1);
        const ViStatus status = Fetch();
        const std::string what = "unit " + std::to_string(c.unit) + ", " + first + ", " + second;
        EXPECT_EQ(status, c.firstPossible && c.secondPossible ? VI_SUCCESS : IVIDMM_WARN_OVER_RANGE)
            << what;
        ASSERT_EQ(count, 10) << what;
        EXPECT_EQ(std::isnan(readings[0]), !c.firstPossible) << what;
        EXPECT_EQ(std::isnan(readings[1]), !c.secondPossible) << what;
        if (c.firstPossible) {
            EXPECT_DOUBLE_EQ(readings[0], c.first) << what;
        }
        if (c.secondPossible) {
            EXPECT_DOUBLE_EQ(readings[1], c.second) << what;
        }
        EXPECT_DOUBLE_EQ(readings[2], 23.42) << what;
    }
}

TEST_F(PyrovaFetch, AfterAFailedInitiateNoReadingsAreTakenAndNoneAskedFor) {
    instrument.errors["INIT"] = "-213,\"Init ignored\"";
    EXPECT_EQ(QV5318_Initiate(session), IVI_ERROR_INSTRUMENT_STATUS);
    Sent();
    EXPECT_EQ(Fetch(), IVI_ERROR_INSTRUMENT_STATUS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Fetches(), 0u);
    const std::string message = MessageFor(session, IVI_ERROR_INSTRUMENT_STATUS);
    EXPECT_EQ(message.rfind("QV5318: No readings were fetched, as the scan did not start.", 0), 0u)
        << message;
    EXPECT_NE(message.find("QV5318_Initiate failed"), std::string::npos) << message;
    EXPECT_NE(message.find("-213"), std::string::npos) << message;
    // A successful Initiate makes the readings the scan's again.
    instrument.errors.clear();
    instrument.readings = driver_test::TenReadings();
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    EXPECT_EQ(Fetch(), VI_SUCCESS);
}

// An instrument's own error where the readings would be: in place of the field, or the field
// left out, with the status query on or off.
struct ErrorFormCase {
    const char* name;
    bool withStatus;
    bool omitted; // no readings field at all; else the error in its place
};

class InstrumentErrorForm : public ScriptedSession,
                            public testing::WithParamInterface<ErrorFormCase> {};

TEST_P(InstrumentErrorForm, IsTheInstrumentsErrorWithItsNumberAndText) {
    const ErrorFormCase& param = GetParam();
    ASSERT_EQ(Open(param.withStatus ? "QueryInstrStatus=1" : "QueryInstrStatus=0"), VI_SUCCESS);
    if (param.omitted) {
        instrument.omitReadings = true;
        instrument.errors["FETC?"] = "-230,\"Data corrupt or stale\"";
    } else {
        instrument.readings = "-230,\"Data corrupt or stale\"";
    }
    std::vector<double> readings(10);
    ViInt32 count = -1;
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 1000, 10, readings.data(), &count),
              IVI_ERROR_INSTRUMENT_STATUS);
    EXPECT_EQ(count, 0);
    const std::string message = MessageFor(session, IVI_ERROR_INSTRUMENT_STATUS);
    EXPECT_NE(message.find("-230,\"Data corrupt or stale\""), std::string::npos) << message;
    // In step all the same: the next call is answered.
    EXPECT_EQ(QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_TEMPERATURE_UNITS, 1),
              VI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Table, InstrumentErrorForm,
                         testing::Values(ErrorFormCase{"in_place_with_status", true, false},
                                         ErrorFormCase{"in_place_without_status", false, false},
                                         ErrorFormCase{"omitted_with_status", true, true},
                                         ErrorFormCase{"omitted_without_status", false, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ScanDuration, FollowsTheDocumentedTimingAndIsUnknownWithoutItsSettings) {
    qv5318::SettingCache cache;
    EXPECT_FALSE(qv5318::ExpectedScanSeconds(cache)) << "nothing known";
    cache.LoadResetState();
    EXPECT_FALSE(qv5318::ExpectedScanSeconds(cache)) << "no scan list";
    const auto channels = qv5318::ParseChannelList("101:110").set;
    cache.Record(qv5318::Command{"ROUT:SCAN", "(@101:110)"}, channels);
    cache.Record(qv5318::Command{"SAMP:COUN", "10"}, channels);
    cache.Record(qv5318::Command{"ROUT:CHAN:DEL", "0.01"}, channels);
    // Pyrova's scan: ten readings of 10 ms channel delay and one power-line cycle (20 ms).
    ASSERT_TRUE(qv5318::ExpectedScanSeconds(cache));
    EXPECT_NEAR(*qv5318::ExpectedScanSeconds(cache), 0.3, 1e-9);
    cache.Record(qv5318::Command{"TRIG:COUN", "3"}, channels);
    cache.Record(qv5318::Command{"TRIG:DEL", "0.5"}, channels);
    EXPECT_NEAR(*qv5318::ExpectedScanSeconds(cache), 3 * (0.5 + 0.3), 1e-9);
    cache.Record(qv5318::Command{"TEMP:NPLC", "MAX", true}, qv5318::ParseChannelList("105").set);
    EXPECT_NEAR(*qv5318::ExpectedScanSeconds(cache), 3 * (0.5 + 0.3 + 2.0 - 0.02), 1e-9);
    // A bus or external trigger may keep a scan waiting for ever.
    cache.Record(qv5318::Command{"TRIG:SOUR", "BUS"}, channels);
    EXPECT_FALSE(qv5318::ExpectedScanSeconds(cache));
}

TEST_F(ScriptedSession, FetchWithNoScanReportsTheInstrumentsError) {
    ASSERT_EQ(Open("QueryInstrStatus=1"), VI_SUCCESS);
    instrument.readings = "";
    instrument.errors["FETC?"] = "-230,\"Data corrupt or stale\"";
    std::vector<double> readings(10);
    ViInt32 count = -1;
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 1000, 10, readings.data(), &count),
              IVI_ERROR_INSTRUMENT_STATUS);
    EXPECT_EQ(count, 0);
    EXPECT_NE(MessageFor(session, IVI_ERROR_INSTRUMENT_STATUS).find("-230"), std::string::npos);
}

TEST_F(ScriptedSession, AnEmptyReadingsFieldWithoutAnErrorIsNotBlamedOnAMissingScan) {
    ASSERT_EQ(Open("QueryInstrStatus=1"), VI_SUCCESS);
    instrument.readings = "";
    std::vector<double> readings(10);
    ViInt32 count = -1;
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 1000, 10, readings.data(), &count),
              IVI_ERROR_UNEXPECTED_RESPONSE);
    const std::string message = MessageFor(session, IVI_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_EQ(message.find("no scan has run"), std::string::npos) << message;
    EXPECT_NE(message.find("reported no error"), std::string::npos) << message;
}

TEST_F(ScriptedSession, AScanPastTheReadingMemoryIsNeverTakenFromAFullMemory) {
    // The instrument refuses an INIT for more readings than its memory holds; without the status
    // query the fetch then gets the readings of an earlier scan that filled the memory.
    ASSERT_EQ(Open("QueryInstrStatus=0"), VI_SUCCESS);
    ASSERT_EQ(QV5318_ConfigureMultiPoint(session, 1000, 100, 1, 0.0), VI_SUCCESS);
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    instrument.readings = "+2.1E+01";
    for (int i = 1; i < 50000; ++i) {
        instrument.readings += ",+2.1E+01";
    }
    std::vector<double> readings(100000);
    ViInt32 count = -1;
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 1000, 100000, readings.data(), &count),
              IVI_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_NE(MessageFor(session, IVI_ERROR_UNEXPECTED_RESPONSE)
                  .find("50000 readings, fewer than the 100000"),
              std::string::npos);
}

TEST_F(ScriptedSession, AReplyCutShortOfTheScansReadingsIsNotTakenAsTheScan) {
    // Without the status query a stray line end in the readings leaves a reply of numbers only.
    ASSERT_EQ(Open("QueryInstrStatus=0"), VI_SUCCESS);
    ASSERT_EQ(QV5318_ConfigureMultiPoint(session, 2, 5, 1, 0.0), VI_SUCCESS);
    instrument.readings = "+2.1E+01,+2.2E+01,+2.3E+01";
    std::vector<double> readings(20);
    ViInt32 count = -1;
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 1000, 20, readings.data(), &count),
              IVI_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_NE(
        MessageFor(session, IVI_ERROR_UNEXPECTED_RESPONSE).find("3 readings, fewer than the 10"),
        std::string::npos);
    // The whole scan is its readings; more than it takes are not the scan's either.
    ASSERT_EQ(QV5318_ConfigureMultiPoint(session, 2, 5, 1, 0.0), VI_SUCCESS);
    instrument.readings = driver_test::TenReadings();
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 1000, 20, readings.data(), &count), VI_SUCCESS);
    EXPECT_EQ(count, 10);
    instrument.readings += "," + driver_test::TenReadings();
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 1000, 20, readings.data(), &count),
              IVI_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_NE(
        MessageFor(session, IVI_ERROR_UNEXPECTED_RESPONSE).find("20 readings, more than the 10"),
        std::string::npos);
}

TEST_F(ScriptedSession, NonFiniteArgumentsAreNamedAsTheCallerGaveThem) {
    ASSERT_EQ(Open("QueryInstrStatus=1"), VI_SUCCESS);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* named;
    };
    for (const Case c :
         {Case{kNaN, "range NaN"}, Case{inf, "range infinity"}, Case{-inf, "range -infinity"}}) {
        EXPECT_EQ(QV5318_ConfigureMeasurement(session, 108, c.value, 0.001),
                  IVI_ERROR_INVALID_VALUE);
        const std::string message = MessageFor(session, IVI_ERROR_INVALID_VALUE);
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_EQ(message.find("range 0 "), std::string::npos) << message;
    }
    EXPECT_EQ(QV5318_ConfigureTrigger(session, 1, kNaN), IVI_ERROR_INVALID_VALUE);
    EXPECT_NE(MessageFor(session, IVI_ERROR_INVALID_VALUE).find("NaN"), std::string::npos);
}

TEST_F(ScriptedSession, AMessageCarriesOnlyTheDetailOfItsOwnStatus) {
    ASSERT_EQ(Open("QueryInstrStatus=1"), VI_SUCCESS);
    instrument.silent = true;
    ASSERT_EQ(QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_OPEN_TC_CHECK, 1),
              VI_ERROR_TMO);
    instrument.silent = false;
    // Another session's failure on this thread, with another status.
    ViSession other = VI_NULL;
    ASSERT_EQ(QV5318_InitWithOptions("ASRL1::INSTR", 1, 1, "Simulate=1", &other), VI_SUCCESS);
    ASSERT_EQ(QV5318_ConfigureTrigger(other, 7, 0.0), IVI_ERROR_INVALID_VALUE);
    const std::string statusText = qv5318::StatusText(IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(MessageFor(session, IVI_ERROR_INVALID_VALUE), "QV5318: " + statusText);
    EXPECT_NE(MessageFor(other, IVI_ERROR_INVALID_VALUE), "QV5318: " + statusText);
    EXPECT_NE(MessageFor(session, VI_ERROR_TMO).find("No reply"), std::string::npos);
    EXPECT_EQ(QV5318_close(other), VI_SUCCESS);
}

struct OpenCase {
    const char* name;
    std::function<void(driver_test::ScriptedInstrument&)> setUp;
    ViStatus status;
    const char* inMessage;
};

class OpeningFails : public ScriptedSession, public testing::WithParamInterface<OpenCase> {};

TEST_P(OpeningFails, WithAStatusAClearMessageAndNoSession) {
    GetParam().setUp(instrument);
    session = 0x5555;
    const ViStatus status = OpenAsPyrova();
    ASSERT_EQ(status, GetParam().status);
    EXPECT_EQ(session, VI_NULL);
    const std::string message = MessageFor(VI_NULL, status);
    EXPECT_NE(message.find(GetParam().inMessage), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpeningFails,
    testing::Values(OpenCase{"silent", [](auto& i) { i.silent = true; }, VI_ERROR_TMO,
                             "QV5318: The instrument did not answer. Check that it is on and "
                             "connected"},
                    OpenCase{"other_model", [](auto& i) { i.identity = "OTHERCO,DMM9,1,2"; },
                             IVI_ERROR_ID_QUERY_FAILED,
                             "QV5318: The device on the port is not a QV5318. Connect the QV5318, "
                             "or set its port (qv5318-ports find). scripted"},
                    OpenCase{"garbled", [](auto& i) { i.identity = "\x7f\x01noise"; },
                             IVI_ERROR_ID_QUERY_FAILED, "\\x7F\\x01noise"},
                    OpenCase{"reset_not_confirmed", [](auto& i) { i.resetReply = "0"; },
                             IVI_ERROR_RESET_FAILED, "instead of 1"}),
    [](const auto& test) { return std::string(test.param.name); });

// Answers in forms the instrument's syntax allows besides the usual one.
struct AnswerForm {
    const char* name;
    const char* identity;
    const char* resetReply;
};

class OpeningTakes : public ScriptedSession, public testing::WithParamInterface<AnswerForm> {};

TEST_P(OpeningTakes, EveryLegalFormOfTheIdentityAndTheResetConfirmation) {
    instrument.identity = GetParam().identity;
    instrument.resetReply = GetParam().resetReply;
    const ViStatus status = OpenAsPyrova();
    EXPECT_EQ(status, VI_SUCCESS) << MessageFor(VI_NULL, status);
    // Confirmed as a reset of a QV5318: the reset values hold, so this sends nothing.
    EXPECT_EQ(QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_AUTO_ZERO, 2), VI_SUCCESS);
    Sent();
    EXPECT_EQ(QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_AUTO_ZERO, 2), VI_SUCCESS);
    EXPECT_TRUE(Sent().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpeningTakes,
    testing::Values(AnswerForm{"usual", "QVLABS,QV5318,MY00001,1.0", "1"},
                    AnswerForm{"lower_case", "qvlabs,qv5318,my00001,1.0", "1"},
                    AnswerForm{"blanks", " QVLABS , QV5318 ,MY00001, 1.0\r", " 1 "},
                    AnswerForm{"signed_confirmation", "QVLABS,QV5318,MY00001,1.0", "+1"},
                    AnswerForm{"zero_padded_confirmation", "QVLABS,QV5318,MY00001,1.0", "01"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScriptedSession, OpeningWithoutIdQueryOrResetSendsNothing) {
    ASSERT_EQ(Open(kPyrovaOptions, false, false), VI_SUCCESS);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ScriptedSession, AHangUpIsALostConnection) {
    ASSERT_EQ(Open(kPyrovaOptions), VI_SUCCESS);
    peer->hungUp = true;
    EXPECT_EQ(QV5318_Initiate(session), VI_ERROR_CONN_LOST);
    EXPECT_NE(MessageFor(session, VI_ERROR_CONN_LOST).find("hung up"), std::string::npos);
    // The next call fails on the marker that would get back in step; the message names the
    // caller's own command, which never went out.
    EXPECT_EQ(QV5318_ConfigureTrigger(session, 1, 0.1), VI_ERROR_CONN_LOST);
    const std::string message = MessageFor(session, VI_ERROR_CONN_LOST);
    // What happened and what to do come first; the command, and last the marker, after them.
    EXPECT_EQ(message.rfind("QV5318: The connection to the instrument was lost. Check the cable or "
                            "adapter, then open the session again. ",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("so \"TRIG:SOUR IMM;:TRIG:DEL 0.1;*ESR?\" was not sent"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("(marker \"*ESE "), std::string::npos) << message;
    EXPECT_LT(message.find("TRIG:SOUR"), message.find("*ESE")) << message;
}

TEST_F(ScriptedSession, ChannelSessionsAreStablePerListAndDieWithTheirSession) {
    ASSERT_EQ(Open(""), VI_SUCCESS);
    const ViSession a = Channels("101:110");
    EXPECT_NE(a, VI_NULL);
    EXPECT_NE(a, session);
    EXPECT_EQ(Channels("101:110"), a);
    EXPECT_EQ(Channels("101,102,103,104,105,106,107,108,109,110"), a);
    EXPECT_EQ(QV5318_ChannelList(a, "101:110"), a); // from a channel session: same root
    const ViSession b = Channels("101:105");
    EXPECT_NE(b, a);

    EXPECT_EQ(Channels("101:141"), VI_NULL);
    const std::string why = MessageFor(session, IVI_ERROR_UNKNOWN_CHANNEL_NAME);
    EXPECT_NE(why.find("\"101:141\""), std::string::npos) << why;
    EXPECT_NE(why.find("not on the card"), std::string::npos) << why;
    EXPECT_EQ(QV5318_ChannelList(session, nullptr), VI_NULL);
    EXPECT_EQ(QV5318_ConfigureTransducerType(VI_NULL, 1), VI_ERROR_INV_OBJECT);

    EXPECT_EQ(QV5318_close(a), VI_ERROR_INV_OBJECT); // close takes the session itself
    EXPECT_EQ(QV5318_ConfigureTransducerType(a, 1), VI_SUCCESS);
    ASSERT_EQ(QV5318_close(session), VI_SUCCESS);
    EXPECT_EQ(QV5318_ConfigureTransducerType(a, 1), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(QV5318_ConfigureTransducerType(session, 1), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(QV5318_close(session), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(QV5318_ChannelList(session, "101:110"), VI_NULL);
    session = VI_NULL;
}

TEST(Sessions, HandlesAreNotHandedOutAgainAfterClose) {
    std::set<ViSession> handles;
    const std::size_t before = qv5318::SessionTable::Instance().Size();
    for (int i = 0; i < 50; ++i) {
        ViSession s = VI_NULL;
        ASSERT_EQ(OpenSimulated(&s), VI_SUCCESS);
        const ViSession c = QV5318_ChannelList(s, "101:110");
        EXPECT_TRUE(handles.insert(s).second);
        EXPECT_TRUE(handles.insert(c).second);
        ASSERT_EQ(QV5318_close(s), VI_SUCCESS);
    }
    EXPECT_FALSE(handles.count(VI_NULL));
    EXPECT_EQ(qv5318::SessionTable::Instance().Size(), before); // channel sessions freed too
}

TEST(Sessions, AreSafeToUseFromSeveralThreads) {
    ViSession shared = VI_NULL;
    ASSERT_EQ(OpenSimulated(&shared), VI_SUCCESS);
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                ViSession own = VI_NULL;
                const ViSession s = t % 2 ? shared : own;
                if (t % 2 == 0 && OpenSimulated(&own) != VI_SUCCESS) {
                    ++failures[t];
                    continue;
                }
                for (const ViStatus status : scan_sequence::ConfigureScan(t % 2 ? shared : own)) {
                    failures[t] += status != VI_SUCCESS;
                }
                double readings[10];
                ViInt32 count = 0;
                failures[t] += QV5318_FetchMultiPoint(t % 2 ? shared : own, 0, 10, readings,
                                                      &count) != VI_SUCCESS;
                if (t % 2 == 0) {
                    failures[t] += QV5318_close(own) != VI_SUCCESS;
                }
                (void)s;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(8, 0));
    EXPECT_EQ(QV5318_close(shared), VI_SUCCESS);
}

TEST(Sessions, CloseFromAnotherThreadEndsTheCallsOnTheSessionCleanly) {
    ViSession session = VI_NULL;
    ASSERT_EQ(OpenSimulated(&session), VI_SUCCESS);
    const ViSession channels = QV5318_ChannelList(session, "101:110");
    constexpr int kThreads = 4;
    std::latch working(kThreads);
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            bool counted = false;
            // Every call succeeds until the close; from then on each reports the closed session.
            for (ViStatus status = VI_SUCCESS; status != VI_ERROR_INV_OBJECT;) {
                double readings[10];
                ViInt32 count = 0;
                status = t % 2 ? QV5318_ConfigureMultiPoint(channels, 1, 1, 1, 0.0)
                               : QV5318_FetchMultiPoint(session, 0, 10, readings, &count);
                unexpected += status != VI_SUCCESS && status != VI_ERROR_INV_OBJECT;
                if (!counted) {
                    counted = true;
                    working.count_down();
                }
            }
        });
    }
    working.wait();
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(QV5318_close(session), VI_ERROR_INV_OBJECT);
}

// A failed QV5318_ChannelList keeps its reason on the session without the session's lock (it
// must not wait for another thread's fetch), so keeping it must not race with a close that
// releases the link. A thread sanitizer build reports the race when it does.
TEST(Sessions, AFailedChannelListDuringACloseOfAnotherThreadIsNoRace) {
    ViSession session = VI_NULL;
    ASSERT_EQ(OpenSimulated(&session), VI_SUCCESS);
    constexpr int kThreads = 4;
    std::latch working(kThreads);
    std::vector<std::thread> listers;
    for (int t = 0; t < kThreads; ++t) {
        listers.emplace_back([&] {
            bool counted = false;
            // A bad list fails all along; a good one gives a channel session until the close.
            do {
                EXPECT_EQ(QV5318_ChannelList(session, "999"), VI_NULL);
                if (!counted) {
                    counted = true;
                    working.count_down();
                }
            } while (QV5318_ChannelList(session, "101:110") != VI_NULL);
        });
    }
    working.wait();
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    for (auto& lister : listers) {
        lister.join();
    }
}

} // namespace

namespace {

// Nine of the scan's ten readings, as a reply that lost one leaves them.
std::string NineReadings() {
    const std::string ten = driver_test::TenReadings();
    return ten.substr(0, ten.rfind(','));
}

} // namespace

TEST_F(ScriptedSession, AfterASetupFaultAReplyOneReadingShortNeverSucceedsOnAnyPress) {
    // A stray line in place of one setting's status: the call fails, the cache is dropped, and
    // the scan's count must still hold the fetch to ten readings, press after press. Faulted on
    // the channel delay the count stays known; faulted on the line that set the sample count,
    // the driver asks the instrument before it trusts the reply's length.
    for (const char* faulted : {"ROUT:CHAN:DEL", "SAMP:COUN"}) {
        SCOPED_TRACE(faulted);
        ASSERT_EQ(OpenAsPyrova(), VI_SUCCESS);
        instrument.statusFields = {{faulted, "0,\"No error\""}};
        const auto statuses = scan_sequence::ConfigureScan(session);
        EXPECT_NE(std::count(statuses.begin(), statuses.end(), VI_SUCCESS),
                  scan_sequence::kSetupSteps);
        instrument.statusFields.clear();
        instrument.readings = NineReadings();
        std::vector<double> readings(20, -1.0);
        for (int press = 0; press < 2; ++press) {
            ViInt32 count = -1;
            ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
            EXPECT_EQ(QV5318_FetchMultiPoint(session, 1000, 20, readings.data(), &count),
                      IVI_ERROR_UNEXPECTED_RESPONSE);
            EXPECT_EQ(count, 0);
            EXPECT_NE(MessageFor(session, IVI_ERROR_UNEXPECTED_RESPONSE)
                          .find("9 readings, fewer than the 10"),
                      std::string::npos)
                << MessageFor(session, IVI_ERROR_UNEXPECTED_RESPONSE);
        }
        EXPECT_EQ(readings[0], -1.0); // nothing written
        instrument.readings = driver_test::TenReadings();
        ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
        ViInt32 count = -1;
        EXPECT_EQ(QV5318_FetchMultiPoint(session, 1000, 20, readings.data(), &count), VI_SUCCESS);
        EXPECT_EQ(count, 10);
        EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
        session = VI_NULL;
    }
}

TEST_F(ScriptedSession, AFetchWithNoScanSinceTheResetFailsAtOnceAndSendsNothing) {
    ASSERT_EQ(OpenAsPyrova(), VI_SUCCESS);
    Sent();
    std::vector<double> readings(10);
    ViInt32 count = -1;
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 60000, 10, readings.data(), &count),
              IVI_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_TRUE(Sent().empty());
    const std::string message = MessageFor(session, IVI_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_NE(message.find("No scan was started since this session reset the instrument"),
              std::string::npos)
        << message;
}

// Check values never equal what the event status enable register already holds, so a line that
// lost its head cannot read back its own value; over many seeds, sessions, markers (faults that
// force them) and more than 255 lines a session, so that the count wraps through both halves.
TEST_F(ScriptedSession, NoCheckValueIsTheRegistersPresentValue) {
    int collisions = 0;
    std::size_t lines = 0;
    for (unsigned seed = 0; seed < 40; ++seed) {
        qv5318::SeedCheckValues(seed);
        ASSERT_EQ(Open("QueryInstrStatus=1"), VI_SUCCESS);
        auto inner = peer->respond;
        int reply = 0;
        peer->respond = [&](const std::string& line) {
            ++lines;
            if (line.starts_with("*ESE ") &&
                line.substr(5, line.find(';') - 5) == instrument.eventEnable) {
                ++collisions;
            }
            std::string answer = inner(line);
            // Every 37th reply lost: a marker gets the line back in step.
            return ++reply % 37 == 0 ? std::string() : answer;
        };
        for (int call = 0; call < 300; ++call) {
            QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_CHANNEL_DELAY_MS, call % 2);
        }
        EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
        session = VI_NULL;
    }
    EXPECT_GT(lines, 10000u);
    EXPECT_EQ(collisions, 0);
}
