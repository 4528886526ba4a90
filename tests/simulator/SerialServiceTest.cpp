// The instrument's end of the line on simulated time: each line acted on and each reply byte
// released at the first moment the wire allows and not a nanosecond later, one reply at a
// time, the bounded input buffer, and the injected faults.
#include "SerialService.h"

#include <gtest/gtest.h>

using namespace qvsim;
using namespace std::chrono_literals;

namespace {

const std::string kIdn = "QVLABS,QV5318,SIM005318,1.0.0\n";
const std::string kIdnQuery = "*IDN?\n";
constexpr SimTime kStart = 10s;

SimulatorOptions Options(std::optional<long> baud = std::nullopt, Faults faults = {}) {
    SimulatorOptions options;
    options.scenario.noiseSigma = 0.0;
    options.baud = baud;
    options.faults = std::move(faults);
    return options;
}

// `count` bytes of 10 bits at `baud`, rounded up to the nanosecond: when the last of them has
// its stop bit done, counted from the first one's start bit.
SimTime Wire(long baud, std::size_t count) {
    const long long bits = static_cast<long long>(count) * 10;
    return SimTime{(bits * 1'000'000'000 + baud - 1) / baud};
}

// The service with a terminal that takes whatever it is offered, and the transcript it writes.
class Line {
public:
    explicit Line(const SimulatorOptions& options)
        : service(options, [this](const std::string& line) { transcript += line; }) {}

    // Everything that may leave by `now` (at most `limit` bytes of an endless reply).
    std::string TakeUntil(SimTime now, std::size_t limit = 1 << 20) {
        std::string taken;
        while (taken.size() < limit) {
            const std::string_view due = service.Transmittable(now);
            if (due.empty()) {
                break;
            }
            taken.append(due);
            service.Transmitted(due.size(), now);
        }
        return taken;
    }

    std::string transcript;
    SerialService service;
};

class PacingTest : public testing::TestWithParam<long> {
protected:
    SimTime Bytes(std::size_t count) const { return Wire(GetParam(), count); }
};

} // namespace

TEST_P(PacingTest, ActsOnALineWhenItsLastByteIsInAndReleasesEachReplyByteOnTime) {
    Line line(Options(GetParam()));
    line.service.Receive(kIdnQuery, kStart);
    const SimTime lineIn = kStart + Bytes(kIdnQuery.size());
    EXPECT_EQ(line.service.NextDue(), lineIn);

    EXPECT_EQ(line.TakeUntil(lineIn - 1ns), "");
    EXPECT_EQ(line.transcript, "") << "acted on before its LF was in";
    EXPECT_EQ(line.TakeUntil(lineIn), "");
    EXPECT_EQ(line.transcript, "> *IDN?\n") << "not acted on the moment its LF was in";

    // The reply starts at once: byte k has its stop bit done k byte times later.
    for (std::size_t k = 1; k <= kIdn.size(); ++k) {
        EXPECT_EQ(line.service.NextDue(), lineIn + Bytes(k)) << "byte " << k;
        EXPECT_EQ(line.TakeUntil(lineIn + Bytes(k) - 1ns), "") << "byte " << k << " early";
        EXPECT_EQ(line.TakeUntil(lineIn + Bytes(k)), kIdn.substr(k - 1, 1)) << "byte " << k;
    }
    EXPECT_EQ(line.transcript, "> *IDN?\n< " + kIdn);
    EXPECT_EQ(line.service.NextDue(), std::nullopt);
}

TEST_P(PacingTest, TakesTheNextLineOnlyOnceThePreviousReplyHasLeft) {
    Line line(Options(GetParam()));
    line.service.Receive(kIdnQuery + kIdnQuery, kStart); // the second is in long before
    const SimTime firstGone = kStart + Bytes(kIdnQuery.size()) + Bytes(kIdn.size());

    EXPECT_EQ(line.TakeUntil(firstGone - 1ns), kIdn.substr(0, kIdn.size() - 1));
    EXPECT_EQ(line.transcript, "> *IDN?\n");
    EXPECT_EQ(line.TakeUntil(firstGone), "\n");
    EXPECT_EQ(line.transcript, "> *IDN?\n< " + kIdn + "> *IDN?\n");
    EXPECT_EQ(line.TakeUntil(firstGone + Bytes(1) - 1ns), "") << "the replies overlap";
    EXPECT_EQ(line.TakeUntil(firstGone + Bytes(1)), "Q") << "the second reply started late";
    EXPECT_EQ(line.TakeUntil(firstGone + Bytes(kIdn.size()) - 1ns), kIdn.substr(1, 28));
    EXPECT_EQ(line.TakeUntil(firstGone + Bytes(kIdn.size())), "\n");
}

TEST_P(PacingTest, ALineTakesEffectOnlyOnceThePreviousReplyHasLeft) {
    Line line(Options(GetParam()));
    line.service.Receive("ROUT:TERM REAR;:ROUT:SCAN (@101)\n", kStart);
    line.TakeUntil(kStart + 1s);
    // INIT starts a scan of one 20 ms reading when it is taken; *OPC? answers at its end.
    const SimTime t = kStart + 2s;
    line.service.Receive(kIdnQuery + "INIT;*OPC?\n", t);
    const SimTime idnGone = t + Bytes(kIdnQuery.size()) + Bytes(kIdn.size());
    const SimTime opcFirstByte = idnGone + 20ms + Bytes(1);
    EXPECT_EQ(line.TakeUntil(opcFirstByte - 1ns), kIdn);
    EXPECT_EQ(line.TakeUntil(opcFirstByte), "1");
}

TEST_P(PacingTest, BytesThatComeInWhileEarlierOnesAreOnTheWireFollowThem) {
    Line line(Options(GetParam()));
    line.service.Receive("*ID", kStart);
    line.service.Receive("N?\n", kStart + Bytes(1)); // written before "*ID" has gone over
    const SimTime lineIn = kStart + Bytes(kIdnQuery.size());
    line.TakeUntil(lineIn - 1ns);
    EXPECT_EQ(line.transcript, "");
    line.TakeUntil(lineIn);
    EXPECT_EQ(line.transcript, "> *IDN?\n");

    // After a pause the wire is idle: a line is in one line's time after it was written.
    const SimTime later = lineIn + 10s;
    EXPECT_EQ(line.TakeUntil(later), kIdn);
    line.service.Receive("TRIG:COUN?\n", later);
    line.TakeUntil(later + Bytes(11) - 1ns);
    EXPECT_EQ(line.transcript.find("TRIG"), std::string::npos);
    line.TakeUntil(later + Bytes(11));
    EXPECT_NE(line.transcript.find("> TRIG:COUN?\n"), std::string::npos);
}

TEST_P(PacingTest, ACallerThatComesLateGetsWhatTheScheduleHasSentByThen) {
    Line line(Options(GetParam()));
    line.service.Receive(kIdnQuery + kIdnQuery, kStart);
    const SimTime bothGone =
        kStart + Bytes(kIdnQuery.size()) + Bytes(kIdn.size()) + Bytes(kIdn.size());
    EXPECT_EQ(line.TakeUntil(bothGone - 1ns), kIdn + kIdn.substr(0, kIdn.size() - 1));
    EXPECT_EQ(line.TakeUntil(bothGone), "\n");
}

TEST_P(PacingTest, DelayHoldsTheReplyBackOnTopOfTheWire) {
    Faults faults;
    faults.delayMs = 300;
    Line line(Options(GetParam(), faults));
    line.service.Receive(kIdnQuery, kStart);
    const SimTime firstByte = kStart + Bytes(kIdnQuery.size()) + 300ms + Bytes(1);
    EXPECT_EQ(line.TakeUntil(firstByte - 1ns), "");
    EXPECT_EQ(line.TakeUntil(firstByte), "Q");
}

// 1000 baud: 10 ms a byte exactly; 9600 and 115200: rounded to the nanosecond.
INSTANTIATE_TEST_SUITE_P(Bauds, PacingTest, testing::Values(1000, 9600, 115200));

TEST(SerialServiceTest, WithoutABaudRateRepliesLeaveAtOnceButOneAtATime) {
    Line line(Options());
    line.service.Receive(kIdnQuery + "TRIG:COUN?\n", kStart);
    EXPECT_EQ(line.service.Transmittable(kStart), kIdn);
    line.service.Transmitted(10, kStart);
    EXPECT_EQ(line.service.Transmittable(kStart), kIdn.substr(10)) << "the rest, and only it";
    line.service.Transmitted(kIdn.size() - 10, kStart);
    EXPECT_EQ(line.service.Transmittable(kStart), "+1.0000000E+00\n");

    Faults faults;
    faults.delayMs = 300;
    Line delayed(Options(std::nullopt, faults));
    delayed.service.Receive(kIdnQuery, kStart);
    EXPECT_EQ(delayed.TakeUntil(kStart + 300ms - 1ns), "");
    EXPECT_EQ(delayed.TakeUntil(kStart + 300ms), kIdn);
}

TEST(SerialServiceTest, FaultsShapeTheReplies) {
    struct Case {
        const char* name;
        Faults faults;
        std::string line;
        std::string reply;
        std::string inTranscript;
    };
    Faults silent;
    silent.silent = true;
    Faults model;
    model.idnModel = "QV9999";
    Faults garbage;
    garbage.garbage = true;
    const std::vector<Case> cases{
        {"none", {}, kIdnQuery, kIdn, "< " + kIdn},
        {"silent", silent, kIdnQuery, "", "# silent: reply withheld\n"},
        {"silent command", silent, "*CLS\n", "", "> *CLS\n"},
        {"idn model", model, kIdnQuery, "QVLABS,QV9999,SIM005318,1.0.0\n", "> *IDN?\n"},
        {"garbage command", garbage, "*CLS\n", "", "> *CLS\n"},
    };
    for (const Case& c : cases) {
        Line line(Options(std::nullopt, c.faults));
        line.service.Receive(c.line, kStart);
        EXPECT_EQ(line.TakeUntil(kStart + 1h), c.reply) << c.name;
        EXPECT_NE(line.transcript.find(c.inTranscript), std::string::npos)
            << c.name << ": " << line.transcript;
        EXPECT_EQ(line.service.HangUpWanted(kStart + 1h), SerialService::HangUp::None) << c.name;
    }
}

TEST(SerialServiceTest, GarbageAnswersAQueryWithAnUnreadableLineOfItsLength) {
    Faults faults;
    faults.garbage = true;
    Line line(Options(std::nullopt, faults));
    line.service.Receive(kIdnQuery, kStart);
    const std::string reply = line.TakeUntil(kStart);
    ASSERT_EQ(reply.size(), kIdn.size());
    EXPECT_EQ(reply.find('\n'), reply.size() - 1);
    EXPECT_EQ(reply.find("QV"), std::string::npos) << reply;
    EXPECT_NE(reply.find_first_of("\x01\x02\x1b\x7f"), std::string::npos) << "all printable";
}

TEST(SerialServiceTest, HangsUpWhenTheLineAfterTheNthArrivesThenTheFaultIsSpent) {
    Faults faults;
    faults.hangupAfter = 2;
    Line line(Options(std::nullopt, faults));
    line.service.Receive(kIdnQuery + "*CLS\n" + kIdnQuery + kIdnQuery, kStart);
    EXPECT_EQ(line.TakeUntil(kStart), kIdn) << "the third line is not answered";
    EXPECT_EQ(line.service.HangUpWanted(kStart), SerialService::HangUp::Now);
    EXPECT_EQ(line.transcript, "> *IDN?\n< " + kIdn + "> *CLS\n> *IDN?\n");

    line.service.HangUpDone();
    EXPECT_EQ(line.service.HangUpWanted(kStart), SerialService::HangUp::None);
    EXPECT_EQ(line.TakeUntil(kStart), "") << "input from before the hang-up is gone";
    EXPECT_NE(line.transcript.find("# hang-up\n"), std::string::npos);
    for (int i = 0; i < 4; ++i) {
        line.service.Receive(kIdnQuery, kStart + 1s);
        EXPECT_EQ(line.TakeUntil(kStart + 1s), kIdn) << "line " << i + 1 << " after";
    }
    EXPECT_EQ(line.service.HangUpWanted(kStart + 1s), SerialService::HangUp::None);
}

TEST(SerialServiceTest, PartialReplyThenHangsUpOnceReadOrAfterItsLimit) {
    Faults faults;
    faults.partialThenHangup = true;
    Line line(Options(1000, faults));
    line.service.Receive(kIdnQuery + kIdnQuery, kStart);
    const SimTime halfGone = kStart + Wire(1000, kIdnQuery.size()) + Wire(1000, 14);
    EXPECT_EQ(line.TakeUntil(halfGone - 1ns), "QVLABS,QV5318");
    EXPECT_EQ(line.service.HangUpWanted(halfGone - 1ns), SerialService::HangUp::None);
    EXPECT_EQ(line.TakeUntil(halfGone), ",");
    EXPECT_EQ(line.service.HangUpWanted(halfGone), SerialService::HangUp::WhenClientHasRead);
    const SimTime limit = halfGone + SerialService::kHalfReplyReadLimit;
    EXPECT_EQ(line.TakeUntil(limit), "") << "nothing more goes out, the next line waits";
    EXPECT_EQ(line.service.HangUpWanted(limit - 1ns), SerialService::HangUp::WhenClientHasRead);
    EXPECT_EQ(line.service.HangUpWanted(limit), SerialService::HangUp::Now);

    line.service.HangUpDone();
    line.service.Receive(kIdnQuery, limit);
    EXPECT_EQ(line.TakeUntil(limit + 1s), kIdn) << "the fault is spent";
}

TEST(SerialServiceTest, EndlessLineNeverEndsUntilTheFaultsAreCleared) {
    Faults faults;
    faults.endlessLine = true;
    Line line(Options(std::nullopt, faults));
    line.service.Receive(kIdnQuery, kStart);
    std::size_t largestOffer = 0;
    std::string taken;
    while (taken.size() < 100000) {
        const std::string_view due = line.service.Transmittable(kStart);
        ASSERT_FALSE(due.empty());
        largestOffer = std::max(largestOffer, due.size());
        taken.append(due);
        line.service.Transmitted(due.size(), kStart);
    }
    EXPECT_TRUE(taken.starts_with(kIdn.substr(0, kIdn.size() - 1)));
    EXPECT_EQ(taken.find('\n'), std::string::npos);
    EXPECT_LE(largestOffer, 8192u) << "one offer must not grow with the line";

    line.service.ClearFaults();
    EXPECT_EQ(line.TakeUntil(kStart), "");
    line.service.Receive(kIdnQuery, kStart);
    EXPECT_EQ(line.TakeUntil(kStart), kIdn);
    EXPECT_NE(line.transcript.find("# faults cleared\n"), std::string::npos);
}

TEST(SerialServiceTest, ClearingFaultsDropsTheReplyInProgressAndUnansweredInput) {
    Faults faults;
    faults.delayMs = 100;
    Line line(Options(1000, faults));
    line.service.Receive(kIdnQuery + kIdnQuery, kStart);
    const SimTime cleared = kStart + Wire(1000, kIdnQuery.size()) + 100ms + Wire(1000, 5);
    EXPECT_EQ(line.TakeUntil(cleared), "QVLAB");
    line.service.ClearFaults();

    // A new query is answered at once, without the delay; nothing of the old ones follows.
    line.service.Receive(kIdnQuery, cleared);
    const SimTime firstByte = cleared + Wire(1000, kIdnQuery.size() + 1);
    EXPECT_EQ(line.TakeUntil(firstByte - 1ns), "");
    EXPECT_EQ(line.TakeUntil(firstByte), "Q");
    EXPECT_EQ(line.TakeUntil(cleared + 10s), kIdn.substr(1));
}

TEST(SerialServiceTest, InputStopsAtTheBufferWhileRepliesAreNotTakenAndNothingIsLost) {
    Line line(Options());
    // A client that writes queries and never reads: the terminal takes no reply.
    std::size_t kept = 0;
    for (int i = 0; i < 100000; ++i) {
        kept += line.service.Receive(kIdnQuery, kStart);
        line.service.Transmittable(kStart);
    }
    // One reply is on its way out; the buffer holds the rest, and holds it full.
    EXPECT_LE(kept, SerialService::kInputBufferBytes + kIdnQuery.size());
    EXPECT_GE(kept, SerialService::kInputBufferBytes);
    EXPECT_EQ(line.service.InputRoom(), 0u);
    EXPECT_EQ(line.service.Receive(kIdnQuery, kStart), 0u);

    // Once the replies are read, every query it kept is answered, in order.
    std::string expected;
    for (std::size_t i = 0; i < kept / kIdnQuery.size(); ++i) {
        expected += kIdn;
    }
    EXPECT_EQ(line.TakeUntil(kStart, expected.size() + 1), expected);
    EXPECT_EQ(line.service.InputRoom(), SerialService::kInputBufferBytes - kept % kIdnQuery.size());
}

TEST(SerialServiceTest, AnOverlongLineNeverFillsTheBuffer) {
    Line line(Options());
    const std::string chunk(1000, 'x');
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(line.service.Receive(chunk, kStart), chunk.size()) << "after " << i << " KB";
        line.TakeUntil(kStart);
    }
    line.service.Receive("\n" + kIdnQuery, kStart);
    EXPECT_EQ(line.TakeUntil(kStart), kIdn);
    EXPECT_NE(line.transcript.find("> (line longer than 4096 characters, discarded)\n"),
              std::string::npos);
    line.service.Receive("SYST:ERR?\n", kStart);
    EXPECT_EQ(line.TakeUntil(kStart), "-363,\"Input buffer overrun\"\n");
}
