// The soak's own instruments: the shadow instrument's verdicts, the checks on hand-made records
// (a check that passes everything would make the soak pass everything), and the relay on real
// pseudo-terminals.
#include "FaultRelay.h"

#include "PtyClient.h"
#include "ShadowInstrument.h"
#include "SimulatorProcess.h"
#include "SoakChecks.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace fault_relay;
using namespace std::chrono_literals;

namespace {

// Each row is judged on three points: whether the line gets an answer, whether it starts a scan,
// and the first error it causes. The times matter as much as the order. INIT at 1.0 starts a scan,
// the same line at 1.1 is refused with -213 because that scan still runs, and at 5.0 it starts one
// again.
TEST(fault_relay, ShadowTellsWhatEachLineDid) {
    struct Row {
        const char* line;
        double at; // seconds
        bool answered;
        bool startsScan;
        const char* firstError; // nullptr: none
    };
    // One instrument, line after line: each row's state is what the rows before left.
    const Row rows[] = {
        {"*CLS;*RST;*OPC?;*ESR?", 0.0, true, false, nullptr},
        // Refused, though the *CLS after it clears the queue: the reset never happened.
        {"*RT;*CLS;*OPC?", 0.05, true, false, "-113"},
        {"*RST*CLS;*OPC?", 0.06, true, false, "-1"},
        {"FETC?;:SYST:ERR?", 0.1, true, false, "-230"}, // no scan since *RST
        {"ROUT:TERM REAR;:SYST:ERR?", 0.2, true, false, nullptr},
        // Its own SYST:ERR? takes the oldest entry, yet the error it caused is counted.
        {"INT;:SYST:ERR?", 0.3, true, false, "-113"},
        {"ROUT:SCAN (@101:110);:SAMP:COUN 10", 0.4, false, false, nullptr},
        // A lost '?' asks nothing, and SYST:ERR is no command.
        {"TRIG:DEL 0.1;:SYST:ERR", 0.5, false, false, "-113"},
        {"INIT;:SYST:ERR?", 1.0, true, true, nullptr},
        {"INIT;:SYST:ERR?", 1.1, true, false, "-213"}, // the scan still runs
        {"FETC?;:SYST:ERR?", 3.0, true, false, nullptr},
        {"INIT:SYST:ERR?", 4.0, true, false, "-113"}, // a lost ';' makes one unknown header
        {"INIT;:SYST:ERR?", 5.0, true, true, nullptr},
    };
    // One shadow serves all rows, because a row relies on the scan list, sample count and scan
    // state left by earlier ones. Reordering, removing or retiming a row can change the verdicts
    // of those after it.
    ShadowInstrument shadow;
    for (const Row& row : rows) {
        const LineVerdict verdict = shadow.Execute(row.line, qvsim::FromSeconds(row.at));
        EXPECT_EQ(verdict.answered, row.answered) << row.line;
        EXPECT_EQ(verdict.startsScan, row.startsScan) << row.line;
        if (row.firstError == nullptr) {
            // The message is evaluated only when the expectation fails, so front() is read only
            // when there is an entry to show.
            EXPECT_TRUE(verdict.errors.empty()) << row.line << ": " << verdict.errors.front();
        } else {
            // This must be an ASSERT: it ends the test before front() is called on an empty list.
            ASSERT_FALSE(verdict.errors.empty()) << row.line;
            // Only the start of the entry is compared, so the message text is not pinned. A short
            // prefix is looser still: "-1" accepts -113 as well as other codes that begin with -1.
            EXPECT_TRUE(verdict.errors.front().starts_with(row.firstError))
                << row.line << ": " << verdict.errors.front();
        }
    }
}

TEST(fault_relay, ReadingsAreReadAsTheInstrumentWritesThem) {
    // The list ends at the semicolon: the 0 of the status after it must not become a fourth
    // reading.
    const std::vector<double> readings =
        ReadingsOf("+2.7350000E+01,-1.5E+00,+9.9000000E+37;0,\"\"");
    // The size is asserted because the lines below index the vector.
    ASSERT_EQ(readings.size(), 3u);
    // Exact comparison works here because the parsed text and the literal 27.35 denote the same
    // decimal value and so round to the same double.
    EXPECT_EQ(readings[0], 27.35);
    EXPECT_EQ(readings[1], -1.5);
    // +9.9000000E+37 must come back as NaN, which is unequal even to itself, so an EXPECT_EQ could
    // not check it.
    EXPECT_TRUE(std::isnan(readings[2]));
    EXPECT_TRUE(ReadingsOf(";-230,\"Data corrupt or stale\"").empty());
    // A bare status yields no readings, although its leading 0 would parse as a number.
    EXPECT_TRUE(ReadingsOf("0,\"No error\"").empty());
    // One empty field voids the whole list, rather than giving the two values around it and hiding
    // the gap.
    EXPECT_TRUE(ReadingsOf("+2.7E+01,,+2.7E+01").empty());
}

// Hand-made records: call 1 wrote `line`, which the instrument got as `arrived`.
struct Exchange {
    // The defaults describe a clean exchange, so a row of the table names only what differs from
    // it.
    std::string line = "TRIG:DEL 0.1;:SYST:ERR?";
    std::string arrived = "TRIG:DEL 0.1;:SYST:ERR?";
    bool answered = true;
    std::vector<std::string> errors = {};
    Delivery delivery = Delivery::Whole;
    // Has no effect when the reply is lost or the line is not answered, since no completion time
    // is recorded then.
    bool beforeReturn = true;
};

GroundTruth OneExchange(const Exchange& e, Clock::time_point returned) {
    GroundTruth truth;
    truth.driverLines.push_back(DriverLine{e.line, 1, returned - 10ms, 0, false});
    SimLine arrived;
    arrived.text = e.arrived;
    arrived.call = 1;
    // Derived from the two texts, so a row that changes `arrived` is marked as damaged without
    // saying so.
    arrived.damaged = e.arrived != e.line;
    arrived.answered = e.answered;
    arrived.errors = e.errors;
    if (e.answered) {
        arrived.reply = 0;
        Reply reply{"0,\"No error\"", 0, e.delivery, {}, std::nullopt};
        // A lost reply keeps an empty completion time. Any other completes 1 ms before or after
        // the call returned, which is all that separates "in time" from "too late".
        if (e.delivery != Delivery::Lost) {
            reply.completedAt = e.beforeReturn ? returned - 1ms : returned + 1ms;
        }
        truth.replies.push_back(reply);
    }
    truth.simLines.push_back(arrived);
    return truth;
}

TEST(fault_relay, ChecksHoldAConfigurationCallToItsOwnReply) {
    struct Row {
        const char* name;
        Exchange exchange;
        ViStatus status;
        Verdict expected;
    };
    // Undetectable marks a success the driver could not have known to be false. With "TRIG:DEL 01"
    // the instrument takes a wrong delay without an error and its status reply is clean. A refused
    // line or a lost reply could have been noticed, so success there is Wrong.
    const Row rows[] = {
        {"its reply, whole, in time", {}, VI_SUCCESS, Verdict::Fine},
        {"its reply lost", {.delivery = Delivery::Lost}, VI_SUCCESS, Verdict::Wrong},
        {"its reply, a byte short",
         {.delivery = Delivery::Damaged},
         VI_SUCCESS,
         Verdict::Undetectable},
        {"its reply after it returned", {.beforeReturn = false}, VI_SUCCESS, Verdict::Wrong},
        {"its line refused",
         {.arrived = "TRIG:DL 0.1;:SYST:ERR?", .errors = {"-113,\"\""}},
         VI_SUCCESS,
         Verdict::Wrong},
        {"its line asks nothing as it arrived",
         {.arrived = "TRIG:DEL 0.1;:SYST:ERR", .answered = false},
         VI_SUCCESS,
         Verdict::Wrong},
        {"its line arrived as another valid one",
         {.arrived = "TRIG:DEL 01;:SYST:ERR?"},
         VI_SUCCESS,
         Verdict::Undetectable},
        {"a failure is never a wrong success",
         {.delivery = Delivery::Lost},
         VI_ERROR_TMO,
         Verdict::Fine},
    };
    for (const Row& row : rows) {
        CallRecord call;
        call.id = 1;
        call.name = "setup step 9";
        call.status = row.status;
        call.end = Clock::now();
        // The record is built from the same call.end that is judged. A second Clock::now() could
        // swallow the 1 ms margin.
        const Judgement judgement = JudgeCall(OneExchange(row.exchange, call.end), call);
        EXPECT_EQ(judgement.verdict, row.expected) << row.name << ": " << judgement.reason;
    }
}

// Two Start Scan presses: calls 10 and 11 (scan 1, fetched), then 20 (INIT) and 21 (the fetch
// judged), whose INIT did or did not start scan 2.
GroundTruth TwoPresses(bool secondScanStarted, const std::string& secondFetchReply,
                       Delivery secondDelivery, const std::string& delivered,
                       Clock::time_point returned) {
    GroundTruth truth;
    // Appends one answered exchange to the lists of the record, which refer to each other by
    // index. The calls below must therefore stay in the order in which the lines crossed.
    auto exchange = [&](CallId call, const std::string& line, bool startsScan,
                        const std::string& reply, Delivery delivery) {
        // Taken before the push at the end, so it is the index this instrument line will get.
        const std::size_t index = truth.simLines.size();
        truth.driverLines.push_back(DriverLine{line, call, returned - 50ms, index, false});
        SimLine arrived;
        arrived.text = line;
        arrived.call = call;
        arrived.answered = true;
        arrived.startsScan = startsScan;
        arrived.fetches = line.starts_with("FETC");
        // A line that starts a scan opens its epoch before the count is read below, so it belongs
        // to its own scan. Calls 10 and 11 get epoch 1; calls 20 and 21 get 2 if the second INIT
        // worked and stay at 1 if not.
        if (startsScan) {
            truth.epochs.push_back(Epoch{call, index});
        } else if (line.starts_with("IN")) {
            arrived.errors.push_back("-113,\"Undefined header\"");
        }
        arrived.epoch = static_cast<int>(truth.epochs.size());
        arrived.reply = truth.replies.size();
        // The text as delivered is stored only when it differs from the genuine reply; for a whole
        // delivery it stays empty.
        truth.replies.push_back(Reply{
            reply, index, delivery, delivery == Delivery::Whole ? "" : delivered, returned - 1ms});
        truth.simLines.push_back(arrived);
    };
    exchange(10, "INIT;:SYST:ERR?", true, "0,\"No error\"", Delivery::Whole);
    exchange(11, "FETC?;:SYST:ERR?", false, "+1.0E+01,+2.0E+01;0,\"No error\"", Delivery::Whole);
    // When the second scan is not to start, the header loses a letter and the reply carries the
    // error. The fetch that follows is still answered, as the instrument still holds scan 1.
    exchange(20, secondScanStarted ? "INIT;:SYST:ERR?" : "INT;:SYST:ERR?", secondScanStarted,
             secondScanStarted ? "0,\"No error\"" : "-113,\"Undefined header\"", Delivery::Whole);
    exchange(21, "FETC?;:SYST:ERR?", false, secondFetchReply, secondDelivery);
    return truth;
}

TEST(fault_relay, ChecksHoldAFetchToItsOwnScan) {
    const std::string scan2 = "+3.0E+01,+4.0E+01;0,\"No error\"";
    const std::string scan1 = "+1.0E+01,+2.0E+01;0,\"No error\"";
    struct Row {
        const char* name;
        bool secondScanStarted;
        std::string reply;
        Delivery delivery;
        std::string delivered;
        std::vector<double> returned;
        Verdict expected;
    };
    // The last three rows show that the damaged place decides. 4.0 turned into 4.1 still reads as
    // a plausible 41, so it is Undetectable; "+.0E+01" taken as 0 is Wrong; a byte missing after
    // the semicolon leaves both readings intact, so the fetch is Fine.
    const Row rows[] = {
        {"the readings of its scan", true, scan2, Delivery::Whole, "", {30, 40}, Verdict::Fine},
        {"its INIT failed: the earlier scan's readings",
         false,
         scan1,
         Delivery::Whole,
         "",
         {10, 20},
         Verdict::Wrong},
        {"the earlier scan's readings after its own scan",
         true,
         scan2,
         Delivery::Whole,
         "",
         {10, 20},
         Verdict::Wrong},
        {"readings nobody sent", true, scan2, Delivery::Whole, "", {30, 41}, Verdict::Wrong},
        {"fewer readings than sent", true, scan2, Delivery::Whole, "", {30}, Verdict::Wrong},
        {"a digit changed on the line",
         true,
         scan2,
         Delivery::DigitChanged,
         "+3.0E+01,+4.1E+01;0,\"No error\"",
         {30, 41},
         Verdict::Undetectable},
        {"a digit lost on the line",
         true,
         scan2,
         Delivery::Damaged,
         "+3.0E+01,+.0E+01;0,\"No error\"",
         {30, 0},
         Verdict::Wrong},
        {"a byte lost in the status",
         true,
         scan2,
         Delivery::Damaged,
         "+3.0E+01,+4.0E+01;0,\"No eror\"",
         {30, 40},
         Verdict::Fine},
    };
    for (const Row& row : rows) {
        CallRecord fetch;
        fetch.id = 21;
        fetch.name = "fetch";
        fetch.fetch = true;
        // Ties the fetch to the press that began with call 20, so scan 1, started by call 10, does
        // not count as its own.
        fetch.pressBegin = 20;
        fetch.status = VI_SUCCESS;
        fetch.end = Clock::now();
        fetch.readings = row.returned;
        const Judgement judgement = JudgeCall(
            TwoPresses(row.secondScanStarted, row.reply, row.delivery, row.delivered, fetch.end),
            fetch);
        EXPECT_EQ(judgement.verdict, row.expected) << row.name << ": " << judgement.reason;
    }
}

TEST(fault_relay, RelayPassesLinesOnAndKeepsWhatCrossed) {
    // Started before the relay, which opens this terminal in its constructor, and destroyed after
    // it because locals go in reverse order.
    sim_harness::SimulatorProcess simulator({"--baud", "115200"});
    FaultRelay relay(RelayConfig{simulator.PtyPath(), 500ms, 7});
    // Includes the LF, since ReadLine returns the line with its terminator.
    const std::string identity = "QVLABS,QV5318,SIM005318,1.0.0\n";
    {
        sim_harness::PtyClient driver(relay.DevicePath());
        relay.BeginCall(1);
        driver.Write("*IDN?\n");
        EXPECT_EQ(driver.ReadLine(5s).bytes, identity);

        // A line that may start a scan waits for the relay's own *OPC?, whose answer stays.
        relay.BeginCall(2);
        driver.Write("ROUT:TERM REAR;:ROUT:SCAN (@101:110);:INIT;:SYST:ERR?\n");
        EXPECT_EQ(driver.ReadLine(5s).bytes, "0,\"No error\"\n");
        relay.WithTruth([](const GroundTruth& truth) {
            EXPECT_EQ(truth.driverLines.size(), 2u);
            // Three lines for the driver's two: *IDN?, the relay's own *OPC? at index 1, and the
            // line with INIT at index 2. The replies have the same indexes.
            EXPECT_EQ(truth.simLines.size(), 3u);
            EXPECT_EQ(truth.simLines.at(1).text, "*OPC?");
            EXPECT_EQ(truth.replies.at(1).delivery, Delivery::Withheld);
            EXPECT_EQ(truth.epochs.size(), 1u);
            EXPECT_EQ(truth.epochs.at(0).startedBy, 2u);
            EXPECT_EQ(truth.replies.at(2).delivery, Delivery::Whole);
            return 0;
        });

        // Armed before the write and with chance 1.0, so the next line this fault can hit is hit
        // whatever the seed.
        relay.Arm(FaultKind::DropLine, 1.0);
        relay.BeginCall(3);
        driver.Write("*IDN?\n");
        // The reply never reaches the driver, so the test waits on the record instead of reading.
        // The fourth reply is the one to this second *IDN?, after those to the first, to *OPC? and
        // to the INIT line.
        EXPECT_TRUE(relay.WaitFor(
            [](const GroundTruth& truth) {
                return truth.replies.size() == 4 && truth.replies.back().delivery == Delivery::Lost;
            },
            5s))
            << relay.LogFrom(0);

        relay.Arm(FaultKind::HangUp, 1.0);
        relay.BeginCall(4);
        driver.Write("*IDN?\n");
        EXPECT_EQ(driver.ReadLine(5s).outcome, sim_harness::PtyClient::Outcome::HangUp);
    }
    // The link leads to a new terminal at once, and the line works again.
    sim_harness::PtyClient driver(relay.DevicePath());
    relay.BeginCall(5);
    driver.Write("*IDN?\n");
    EXPECT_EQ(driver.ReadLine(5s).bytes, identity) << relay.LogFrom(0);
}

} // namespace
