// Keeping step with the instrument, against a scripted instrument on a pty: one lost, late,
// split, doubled or unsolicited line costs one call; the fetch's maximum time bounds the scan;
// the timeouts the driver works out (DriverSetup's, the reply's wire time) are the ones it uses.
#include "OpenSession.h"
#include "Options.h"
#include "PeerTransport.h"
#include "PortMemory.h"
#include "PtyPeer.h"
#include "PyrovaSequence.h"
#include "ScanSequence.h"
#include "ScpiClient.h"
#include "SerialTransport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using driver_test::CheckAnswer;
using driver_test::CommandOf;
using driver_test::MarkerValue;
using driver_test::PtyPeer;
using driver_test::ReplyTo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::unique_ptr<qv5318::SerialTransport> OpenOn(const PtyPeer& peer) {
    // What the driver learned of an earlier test's pty of the same number is not this one's.
    static unsigned forgotten = 0;
    if (peer.Serial() != forgotten) {
        qv5318::PortMemory::Instance().Forget(peer.DevicePath());
        forgotten = peer.Serial();
    }
    return driver_test::OpenSerialOn(peer);
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- One fault in a run of queries ----------------------------------------------------------

enum class Fault { Lose, Late, Split, Double, JunkBefore, JunkAfter, TailWithMarker, Replay };

struct FaultCase {
    const char* name;
    Fault fault;
};

// Answers "Qk?" with "Rk" and the marker with its value; the second query meets the fault.
PtyPeer::Handler FaultyInstrument(Fault fault) {
    return [fault, owed = std::string(),
            previous = std::string()](PtyPeer& p, const std::string& line) mutable {
        // What the fault held back comes just before the answer to the next line, whatever it is.
        const std::string late = std::exchange(owed, std::string());
        if (const auto marker = MarkerValue(line)) {
            p.Send(late + *marker + "\n");
            return;
        }
        const std::string command = CommandOf(line);
        const std::string reply = ReplyTo(line, "R" + command.substr(1, command.size() - 2));
        if (command != "Q2?") {
            p.Send(late + reply);
            previous = reply;
            return;
        }
        switch (fault) {
        case Fault::Lose:
            break;
        case Fault::Late:
            owed = reply;
            break;
        case Fault::Split:
            p.Send(reply.substr(0, 1) + "\n" + reply.substr(1));
            break;
        case Fault::Double:
            p.Send(reply + reply);
            break;
        case Fault::JunkBefore:
            p.Send("+9.9000000E+37\n" + reply);
            break;
        case Fault::JunkAfter:
            p.Send(reply + "0,\"No error\"\n");
            break;
        case Fault::TailWithMarker:
            // The first part of the reply, then its rest in one write with the marker's answer:
            // the rest, one of the marker's own values, is not the marker's answer.
            p.Send("R2");
            owed = ";" + CheckAnswer(line) + "\n";
            break;
        case Fault::Replay:
            // The reply to the line before, word for word, then this line's own.
            p.Send(previous + reply);
            break;
        }
    };
}

class OneFault : public testing::TestWithParam<FaultCase> {};

TEST_P(OneFault, CostsAtMostItsOwnCallAndNeverPassesAnotherReply) {
    PtyPeer peer(FaultyInstrument(GetParam().fault));
    qv5318::ScpiClient client(OpenOn(peer), 150);
    const std::regex fits("R[0-9]+");
    std::vector<bool> succeeded;
    for (int k = 1; k <= 5; ++k) {
        const std::string query = "Q" + std::to_string(k) + "?";
        std::string reply;
        const qv5318::Outcome outcome = client.Query(query, reply);
        bool ok = outcome.Ok();
        if (ok && !std::regex_match(reply, fits)) {
            client.LoseStep(); // as the operations do with a reply that does not fit
            ok = false;
        }
        if (ok) {
            EXPECT_EQ(reply, "R" + std::to_string(k)) << query; // its own reply, never another
        }
        succeeded.push_back(ok);
    }
    EXPECT_TRUE(succeeded[0]);
    // From the call after the fault on, every call gets its own reply.
    EXPECT_TRUE(succeeded[2] && succeeded[3] && succeeded[4]);
    EXPECT_TRUE(client.InStep());
}

INSTANTIATE_TEST_SUITE_P(Table, OneFault,
                         testing::Values(FaultCase{"lost_reply", Fault::Lose},
                                         FaultCase{"late_reply", Fault::Late},
                                         FaultCase{"split_reply", Fault::Split},
                                         FaultCase{"doubled_reply", Fault::Double},
                                         FaultCase{"unsolicited_before", Fault::JunkBefore},
                                         FaultCase{"unsolicited_after", Fault::JunkAfter},
                                         FaultCase{"tail_beside_marker", Fault::TailWithMarker},
                                         FaultCase{"earlier_reply_replayed", Fault::Replay}),
                         [](const auto& test) { return std::string(test.param.name); });

// *ESE? answers in NR1; an instrument may sign it, pad it or add blanks, and is still in step.
struct MarkerForm {
    const char* name;
    const char* before;
    const char* after;
};

class MarkerAnswer : public testing::TestWithParam<MarkerForm> {};

TEST_P(MarkerAnswer, InAnyNumericFormGetsTheLineBackInStep) {
    const MarkerForm form = GetParam();
    PtyPeer peer([form](PtyPeer& p, const std::string& line) {
        if (const auto marker = MarkerValue(line)) {
            std::string answer;
            std::size_t start = 0;
            for (std::size_t end = 0; end != std::string::npos; start = end + 1) {
                end = marker->find(';', start);
                answer += (start == 0 ? "" : ";") + std::string(form.before) +
                          marker->substr(start, end - start) + form.after;
            }
            p.Send(answer + "\n");
        } else if (CommandOf(line) != "Q1?") { // the first reply is lost
            const std::string command = CommandOf(line);
            p.Send(ReplyTo(line, "R" + command.substr(1, command.size() - 2)));
        }
    });
    qv5318::ScpiClient client(OpenOn(peer), 150);
    std::string reply;
    EXPECT_EQ(client.Query("Q1?", reply).status, VI_ERROR_TMO);
    for (const char* query : {"Q2?", "Q3?"}) {
        const qv5318::Outcome outcome = client.Query(query, reply);
        ASSERT_TRUE(outcome.Ok()) << query << ": " << outcome.detail;
        EXPECT_EQ(reply, std::string("R") + query[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MarkerAnswer,
                         testing::Values(MarkerForm{"plain", "", ""}, MarkerForm{"signed", "+", ""},
                                         MarkerForm{"zero_padded", "00", ""},
                                         MarkerForm{"blanks_and_cr", " ", " \r"}),
                         [](const auto& test) { return std::string(test.param.name); });

// An instrument that, once asked Q2?, talks on without end and never answers the marker.
class ChattyInstrument {
public:
    ChattyInstrument()
        : peer([this](PtyPeer& p, const std::string& line) {
              const std::string command = CommandOf(line);
              if (command == "Q2?") {
                  std::lock_guard lock(mutex);
                  chatting = true;
                  changed.notify_all();
              } else if (!MarkerValue(line) || !Chatting()) {
                  const auto marker = MarkerValue(line);
                  p.Send(marker ? *marker + "\n"
                                : ReplyTo(line, "R" + command.substr(1, command.size() - 2)));
              }
          }),
          talker([this] { Talk(); }) {}
    ~ChattyInstrument() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            chatting = false;
            changed.notify_all();
        }
        talker.join();
    }
    bool Chatting() {
        std::lock_guard lock(mutex);
        return chatting;
    }
    // Stops the chatter and returns once no chunk of it is still on its way to the line, so
    // every line sent before is ahead of whatever is asked next.
    void Hush() {
        std::unique_lock lock(mutex);
        chatting = false;
        changed.wait(lock, [this] { return !sending; });
    }

private:
    // Before peer: its thread calls back into them from its start to its end.
    std::mutex mutex;
    std::condition_variable changed;
    bool chatting = false;
    bool stopping = false;
    bool sending = false; // a chunk is being written

public:
    PtyPeer peer;

private:
    void Talk() {
        std::string lines;
        for (int i = 0; i < 2048; ++i) {
            lines += "1\n"; // short lines: the most work for the reader per byte
        }
        std::unique_lock lock(mutex);
        while (!stopping) {
            changed.wait(lock, [this] { return chatting || stopping; });
            // Far past what the calls may take: a driver that waits for the chatter to end
            // still returns, late.
            const auto until = Clock::now() + 15s;
            while (chatting && !stopping) {
                sending = true;
                lock.unlock();
                peer.TrySend(lines, 20ms); // as fast as the line takes them
                lock.lock();
                sending = false;
                changed.notify_all();
                chatting = chatting && Clock::now() < until;
            }
        }
    }

    std::thread talker;
};

TEST(ChattyInstrument, LinesWithoutEndHoldNoCallPastItsMarkersWaitAndCostNoSession) {
    ChattyInstrument instrument;
    qv5318::ScpiClient client(OpenOn(instrument.peer), 150);
    std::string reply;
    ASSERT_TRUE(client.Query("Q1?", reply).Ok());
    // A line of the chatter lacks the check value: never taken for the reply.
    EXPECT_EQ(client.Query("Q2?", reply).status, IVI_ERROR_UNEXPECTED_RESPONSE);
    // Each call's marker gets the session's whole timeout (lines keep coming) and no more: about
    // 520 ms. The chatter goes on for as long as the calls take.
    for (const char* query : {"Q3?", "Q4?", "Q5?"}) {
        const auto start = Clock::now();
        const qv5318::Outcome outcome = client.Query(query, reply);
        EXPECT_LT(MsSince(start), 3000.0) << query;
        EXPECT_EQ(outcome.status, VI_ERROR_TMO) << query;
        EXPECT_EQ(outcome.detail.rfind("The instrument sends lines nobody asked for.", 0), 0u)
            << outcome.detail;
        EXPECT_NE(outcome.detail.find("line(s), none the answer to the driver's check of the line"),
                  std::string::npos)
            << outcome.detail;
        EXPECT_NE(outcome.detail.find(std::string("\"") + query + "\" was not sent"),
                  std::string::npos)
            << outcome.detail;
    }
    ASSERT_TRUE(instrument.Chatting());
    instrument.Hush();
    const qv5318::Outcome outcome = client.Query("Q6?", reply);
    ASSERT_TRUE(outcome.Ok()) << outcome.detail;
    EXPECT_EQ(reply, "R6");
}

TEST(LineEnd, AnInstrumentThatEndsItsLinesInCrIsToldSoAtEveryCall) {
    PtyPeer peer([](PtyPeer& p, const std::string& line) {
        const std::string reply = ReplyTo(line, CommandOf(line).empty() ? "" : "R");
        p.Send(reply.substr(0, reply.size() - 1) + "\r");
    });
    qv5318::ScpiClient client(OpenOn(peer), 150);
    std::string reply;
    const qv5318::Outcome first = client.Query("Q1?", reply);
    EXPECT_EQ(first.status, VI_ERROR_TMO);
    const std::string told = "The instrument ends its lines with CR alone. Set its line end to LF.";
    EXPECT_EQ(first.detail.rfind(told, 0), 0u) << first.detail;
    EXPECT_NE(first.detail.find("ended in CR after \"R;"), std::string::npos) << first.detail;
    EXPECT_NE(first.detail.find("\\x0D\""), std::string::npos) << first.detail;
    // The marker's answer ends in CR too: not a silent line, but the same misconfiguration.
    const qv5318::Outcome second = client.Query("Q2?", reply);
    EXPECT_EQ(second.status, VI_ERROR_TMO);
    EXPECT_EQ(second.detail.rfind(told, 0), 0u) << second.detail;
    EXPECT_NE(second.detail.find("answered the driver's check of the line with"), std::string::npos)
        << second.detail;
}

// An instrument faster than any reader: a line is always waiting, none of them the marker's
// answer, until it hushes; then it answers the latest marker and every query with "OK".
class EndlessChatter final : public qv5318::Transport {
public:
    explicit EndlessChatter(Clock::time_point hushAt) : m_hushAt(hushAt) {}

    qv5318::IoResult Write(std::string_view bytes, qv5318::Deadline) override {
        const std::string line(bytes.substr(0, bytes.size() - 1));
        m_answer = MarkerValue(line).value_or("OK");
        return {};
    }
    qv5318::IoResult ReadLine(std::string& line, qv5318::Deadline) override {
        if (Clock::now() < m_hushAt) {
            line = "1";
            return {};
        }
        if (!m_answer.empty()) {
            line = std::exchange(m_answer, std::string());
            return {};
        }
        return qv5318::IoResult{qv5318::IoError::Timeout, 0, {}};
    }
    void DiscardInput() override {}
    void Interrupt() override {}
    std::string Name() const override { return "endless-chatter"; }
    int Baud() const override { return 0; }

private:
    Clock::time_point m_hushAt;
    std::string m_answer;
};

TEST(ChattyInstrument, LinesThatAreAlwaysWaitingCannotStretchTheMarkersWait) {
    // Far past what the calls may take: a driver that reads until the chatter ends still
    // returns, late.
    const auto hushAt = Clock::now() + 20s;
    qv5318::ScpiClient client(std::make_unique<EndlessChatter>(hushAt), 150);
    client.LoseStep();
    // The first call's marker waits 500 ms, the next call's (lines came since) the same.
    for (const char* line : {"A", "B"}) {
        const auto start = Clock::now();
        const qv5318::Outcome outcome = client.Send(line);
        EXPECT_LT(MsSince(start), 3000.0) << line;
        EXPECT_EQ(outcome.status, VI_ERROR_TMO) << line << ": " << outcome.detail;
    }
    EXPECT_TRUE(Clock::now() < hushAt) << "the calls lasted until the chatter ended";
}

TEST(SilentLine, FailsFastOnceTheMarkerGoesUnansweredAndRecoversWhenAnswered) {
    std::atomic<bool> answering{true};
    PtyPeer peer([&answering](PtyPeer& p, const std::string& line) {
        if (!answering) {
            return;
        }
        p.Send(ReplyTo(line, CommandOf(line).empty() ? "" : "OK"));
    });
    qv5318::ScpiClient client(OpenOn(peer), 200);
    std::string reply;
    ASSERT_TRUE(client.Query("A?", reply).Ok());
    answering = false;
    EXPECT_EQ(client.Query("B?", reply).status, VI_ERROR_TMO); // its full timeout
    const auto first = client.Query("C?", reply);              // the resynchronisation fails
    EXPECT_EQ(first.status, VI_ERROR_TMO);
    EXPECT_NE(first.detail.find("stopped answering"), std::string::npos) << first.detail;
    EXPECT_NE(first.detail.find("no reply since "), std::string::npos) << first.detail;
    // Each further call: one quick attempt. Ten of them take far less than ten timeouts.
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
        const auto outcome = client.Send("D");
        EXPECT_EQ(outcome.status, VI_ERROR_TMO);
        EXPECT_NE(outcome.detail.find("\"D\" was not sent"), std::string::npos) << outcome.detail;
    }
    EXPECT_LT(MsSince(start), 2500.0); // a timeout each would be over 4600 ms
    answering = true;
    ASSERT_TRUE(client.Query("E?", reply).Ok());
    EXPECT_EQ(reply, "OK");
    // None of the unanswered "D" lines went out: only markers did.
    for (const std::string& line : peer.Lines()) {
        EXPECT_NE(CommandOf(line), "D");
    }
}

// An instrument slower than the marker's short wait but within the session's timeout: it loses
// one reply, then takes 600 ms over every answer.
class SlowInstrument {
public:
    explicit SlowInstrument(bool junkInsteadOfLoss)
        : peer([this, junkInsteadOfLoss](PtyPeer& p, const std::string& line) {
              const std::string command = CommandOf(line);
              if (command == "Q2?") {
                  if (junkInsteadOfLoss) {
                      p.Send(ReplyTo(line, "junk"));
                  }
                  slow = true;
                  return;
              }
              if (slow) {
                  std::this_thread::sleep_for(600ms); // the instrument's own turnaround
              }
              p.Send(ReplyTo(line,
                             command.empty() ? "" : "R" + command.substr(1, command.size() - 2)));
              std::lock_guard lock(mutex);
              ++answered;
              answeredChanged.notify_all();
          }) {}

    // Waits until the instrument has answered `count` lines in all.
    bool WaitForAnswers(int count) {
        std::unique_lock lock(mutex);
        return answeredChanged.wait_for(lock, 10s, [&] { return answered >= count; });
    }

    std::atomic<bool> slow{false};
    std::mutex mutex;
    std::condition_variable answeredChanged;
    int answered = 0;
    PtyPeer peer;
};

TEST(SlowInstrument, AnsweringButSlowerThanTheShortWaitStillGetsBackInStep) {
    // After a reply that did not fit, the instrument is known to answer: the marker gets the
    // session's whole timeout, and the next call succeeds.
    SlowInstrument instrument(true);
    qv5318::ScpiClient client(OpenOn(instrument.peer), 2000);
    std::string reply;
    ASSERT_TRUE(client.Query("Q1?", reply).Ok());
    ASSERT_TRUE(client.Query("Q2?", reply).Ok());
    EXPECT_EQ(reply, "junk");
    client.LoseStep();
    const auto third = client.Query("Q3?", reply);
    ASSERT_TRUE(third.Ok()) << third.detail;
    EXPECT_EQ(reply, "R3");
}

TEST(SlowInstrument, AfterALostReplyTheMarkerWaitsAWholeReplyTimeout) {
    // After a timeout the late reply and the marker's answer may both still come: the marker
    // waits a whole reply timeout, so an instrument that takes 600 ms over each answer is back in
    // step with the next call; slow is not dead.
    SlowInstrument instrument(false);
    qv5318::ScpiClient client(OpenOn(instrument.peer), 2000);
    std::string reply;
    ASSERT_TRUE(client.Query("Q1?", reply).Ok());
    EXPECT_EQ(client.Query("Q2?", reply).status, VI_ERROR_TMO);
    for (const char* query : {"Q3?", "Q4?"}) {
        const auto outcome = client.Query(query, reply);
        ASSERT_TRUE(outcome.Ok()) << query << ": " << outcome.detail;
        EXPECT_EQ(reply, std::string("R") + query[1]);
    }
}

TEST(Opening, AfterAnOpenThatTimedOutGetsInStepBeforeIdn) {
    // The instrument answers *IDN? only after the first open gave up; the reply must not be
    // taken for the second open's *OPC?.
    std::mutex mutex;
    std::condition_variable firstTimedOut;
    bool timedOut = false;
    PtyPeer peer([&, idnCount = 0](PtyPeer& p, const std::string& line) mutable {
        const std::string command = CommandOf(line);
        if (const auto marker = MarkerValue(line)) {
            p.Send(*marker + "\n");
        } else if (command == "*IDN?" && ++idnCount == 1) {
            std::unique_lock lock(mutex);
            firstTimedOut.wait_for(lock, 10s, [&] { return timedOut; });
            // Late, in flight for the next session.
            p.Send(ReplyTo(line, "QVLABS,QV5318,MY00001,1.0"));
        } else if (command == "*IDN?") {
            p.Send(ReplyTo(line, "QVLABS,QV5318,MY00001,1.0"));
        } else if (command == "*CLS;*RST;*OPC?;*ESR?") {
            p.Send(ReplyTo(line, "1;0"));
        }
    });
    const auto parsed = qv5318::ParseOptions("DriverSetup=Timeout=100");
    ViSession session = VI_NULL;
    EXPECT_EQ(qv5318::OpenSession(OpenOn(peer), parsed.options, true, true, &session),
              VI_ERROR_TMO);
    {
        std::lock_guard lock(mutex);
        timedOut = true;
    }
    firstTimedOut.notify_all();
    ASSERT_EQ(qv5318::OpenSession(OpenOn(peer), parsed.options, true, true, &session), VI_SUCCESS);
    QV5318_close(session);
    // The second open's *IDN? carries a marker's three check values, as a fresh open's does:
    // the late reply before its own is dropped.
    ASSERT_TRUE(peer.WaitForLines(2));
    const std::string second = peer.Lines()[1];
    EXPECT_EQ(CommandOf(second), "*IDN?");
    EXPECT_EQ(std::count(second.begin(), second.end(), '?'), 4) << second;
}

TEST(Opening, AStaleLineInFlightFromAnEarlierProgramCostsNoPress) {
    // A line another program's query left on its way arrives just before the *OPC? answer.
    PtyPeer peer([first = true](PtyPeer& p, const std::string& line) mutable {
        const std::string command = CommandOf(line);
        if (const auto marker = MarkerValue(line)) {
            p.Send(*marker + "\n");
        } else if (command == "*IDN?") {
            p.Send(ReplyTo(line, "QVLABS,QV5318,MY00001,1.0"));
        } else if (command == "*CLS;*RST;*OPC?;*ESR?") {
            p.Send((std::exchange(first, false) ? "QVLABS,QV5318,MY00001,1.0\n" : "") +
                   ReplyTo(line, "1;0"));
        }
    });
    const auto parsed = qv5318::ParseOptions("");
    ViSession session = VI_NULL;
    ASSERT_EQ(qv5318::OpenSession(OpenOn(peer), parsed.options, true, true, &session), VI_SUCCESS);
    QV5318_close(session);
    ASSERT_TRUE(peer.WaitForLines(4));
    const auto lines = peer.Lines();
    EXPECT_EQ(CommandOf(lines[1]), "*CLS;*RST;*OPC?;*ESR?");
    EXPECT_TRUE(MarkerValue(lines[2])) << lines[2];
    EXPECT_EQ(CommandOf(lines[3]), "*CLS;*RST;*OPC?;*ESR?");
}

// ---- Timeouts the driver works out ----------------------------------------------------------

// Records the deadline each read is given; answers every query at once, with its check values.
class DeadlineRecorder final : public qv5318::Transport {
public:
    explicit DeadlineRecorder(int baud) : m_baud(baud) {}
    qv5318::IoResult Write(std::string_view bytes, qv5318::Deadline) override {
        written = std::string(bytes);
        return {};
    }
    qv5318::IoResult ReadLine(std::string& line, qv5318::Deadline deadline) override {
        readDeadlinesMs.push_back(deadline.RemainingMs());
        line = "1;" + CheckAnswer(written.substr(0, written.size() - 1));
        return {};
    }
    void DiscardInput() override {}
    void Interrupt() override {}
    std::string Name() const override { return "recorder"; }
    int Baud() const override { return m_baud; }

    std::vector<int> readDeadlinesMs;
    std::string written; // the last line, with its LF

private:
    int m_baud;
};

TEST(Timeouts, AReplyIsAllowedTheWireTimeOfTheLineAndATypicalReply) {
    struct Case {
        int baud;
        int base;
    };
    const std::string line = "TRIG:SOUR IMM;:TRIG:DEL 0.1;*ESR?";
    for (const Case c : {Case{9600, 2000}, Case{115200, 2000}, Case{9600, 50}}) {
        auto recorder = std::make_unique<DeadlineRecorder>(c.baud);
        DeadlineRecorder& seen = *recorder;
        qv5318::ScpiClient client(std::move(recorder), c.base);
        std::string reply;
        for (int i = 0; i < 2; ++i) { // with the first line's marker, then with one check value
            seen.readDeadlinesMs.clear();
            ASSERT_TRUE(client.Query(line, reply).Ok());
            EXPECT_EQ(reply, "1");
            ASSERT_EQ(seen.readDeadlinesMs.size(), 1u);
            // (the line as written, LF included, + 256 reply bytes) × 10 bits at the rate
            const int allowanceMs =
                static_cast<int>(((seen.written.size() + 256) * 10 * 1000 + c.baud - 1) / c.baud);
            // Taken straight after the deadline was set: within a few ms of it.
            EXPECT_LE(seen.readDeadlinesMs[0], c.base + allowanceMs) << c.baud;
            EXPECT_GE(seen.readDeadlinesMs[0], c.base + allowanceMs - 50) << c.baud;
        }
    }
}

TEST(Timeouts, DriverSetupsTimeoutIsTheOneWaitedFor) {
    PtyPeer silent;
    const auto parsed = qv5318::ParseOptions("DriverSetup=Timeout=300");
    ASSERT_EQ(parsed.status, VI_SUCCESS);
    ViSession session = VI_NULL;
    const auto start = Clock::now();
    EXPECT_EQ(qv5318::OpenSession(OpenOn(silent), parsed.options, true, false, &session),
              VI_ERROR_TMO);
    const double waited = MsSince(start);
    EXPECT_GE(waited, 300.0);
    EXPECT_LT(waited, 1900.0); // the default 2000 ms would be over this
}

// ---- The fetch's maximum time ---------------------------------------------------------------

// An instrument whose scan ends `scanMs` after INIT; FETC? is answered when the scan has ended.
class ScanningInstrument {
public:
    explicit ScanningInstrument(std::chrono::milliseconds scanMs)
        : m_scanMs(scanMs), m_peer([this](PtyPeer& p, const std::string& line) { Take(p, line); }),
          m_sender([this] { SendWhenDone(); }) {}
    ~ScanningInstrument() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_sender.join();
    }

    PtyPeer& Peer() { return m_peer; }
    // Waits until `count` replies have gone out.
    void AwaitSent(std::size_t count) {
        std::unique_lock lock(m_mutex);
        ASSERT_TRUE(m_changed.wait_for(lock, 20s, [&] { return m_sent >= count; }));
    }
    // The readings of scan n (1, 2, ...): each scan's are its own.
    static std::string Readings(int scan) { return "+" + std::to_string(scan) + ".0000000E+01"; }

private:
    void Take(PtyPeer& p, const std::string& line) {
        std::lock_guard lock(m_mutex);
        const std::string command = CommandOf(line);
        if (const auto marker = MarkerValue(line)) {
            m_replies.push_back(*marker + "\n");
        } else if (command == "INIT") {
            ++m_scan;
            m_scanEnd = Clock::now() + m_scanMs;
        } else if (command == "FETC?") {
            m_replies.push_back(ReplyTo(line, Readings(m_scan))); // after the scan, in order
        } else if (command == "SYST:ERR?;*CLS") {
            m_replies.push_back(ReplyTo(line, "0,\"No error\""));
        } else if (command == "TRIG:COUN?;:SAMP:COUN?") {
            m_replies.push_back(ReplyTo(line, "1;1")); // a scan of one reading
        }
        (void)p;
        m_changed.notify_all();
    }
    void SendWhenDone() {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_replies.empty()) {
                m_changed.wait(lock);
                continue;
            }
            if (Clock::now() < m_scanEnd) {
                m_changed.wait_until(lock, m_scanEnd);
                continue;
            }
            m_peer.Send(m_replies.front());
            m_replies.erase(m_replies.begin());
            ++m_sent;
            m_changed.notify_all();
        }
    }

    std::chrono::milliseconds m_scanMs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_replies;
    std::size_t m_sent = 0;
    int m_scan = 0;
    Clock::time_point m_scanEnd = Clock::now();
    bool m_stop = false;
    PtyPeer m_peer;
    std::thread m_sender;
};

class FetchMaximumTime : public testing::Test {
protected:
    void SetUp() override {
        const auto parsed = qv5318::ParseOptions("QueryInstrStatus=0");
        ASSERT_EQ(
            qv5318::OpenSession(OpenOn(instrument.Peer()), parsed.options, false, false, &session),
            VI_SUCCESS);
    }
    void TearDown() override {
        if (session != VI_NULL) {
            QV5318_close(session);
        }
    }
    ViStatus FetchWithin(ViInt32 maximumTimeMs) {
        points = 0;
        return QV5318_FetchMultiPoint(session, maximumTimeMs, 1, &reading, &points);
    }
    // Waits until the instrument has taken `count` lines in all.
    void AwaitLines(std::size_t count) { ASSERT_TRUE(instrument.Peer().WaitForLines(count)); }

    ScanningInstrument instrument{2500ms};
    ViSession session = VI_NULL;
    ViReal64 reading = 0.0;
    ViInt32 points = 0;
};

TEST_F(FetchMaximumTime, AMaximumTimeLongerThanTheScanGetsItsReadings) {
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    EXPECT_EQ(FetchWithin(5000), VI_SUCCESS);
    EXPECT_EQ(points, 1);
    EXPECT_EQ(reading, 10.0);
}

TEST_F(FetchMaximumTime, AShortMaximumTimeFailsFastAndTheReadingsComeWithTheNextFetch) {
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    const auto start = Clock::now();
    EXPECT_EQ(FetchWithin(100), IVIDMM_ERROR_MAX_TIME_EXCEEDED);
    EXPECT_LT(MsSince(start), 1500.0);                         // the scan takes 2500 ms
    EXPECT_EQ(FetchWithin(0), IVIDMM_ERROR_MAX_TIME_EXCEEDED); // still running: at once
    EXPECT_LT(MsSince(start), 2000.0);
    EXPECT_EQ(FetchWithin(5000), VI_SUCCESS);
    EXPECT_EQ(reading, 10.0);
}

TEST_F(FetchMaximumTime, ZeroTakesAFinishedScansReadings) {
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    AwaitLines(1);
    EXPECT_EQ(FetchWithin(-1), VI_SUCCESS); // waits for the scan to end
    EXPECT_EQ(FetchWithin(0), VI_SUCCESS);  // a finished scan: at once
    EXPECT_EQ(reading, 10.0);
}

TEST_F(FetchMaximumTime, AfterATimedOutFetchTheNextScanNeverGivesTheOldReadings) {
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    EXPECT_EQ(FetchWithin(100), IVIDMM_ERROR_MAX_TIME_EXCEEDED);
    // While the scan runs the instrument answers nothing, the marker included. The marker waits
    // a whole reply timeout (2 s, short of the 2.5 s scan): INIT is not sent.
    EXPECT_EQ(QV5318_Initiate(session), VI_ERROR_TMO);
    char message[QV5318_ERROR_MESSAGE_SIZE];
    QV5318_error_message(session, VI_ERROR_TMO, message);
    EXPECT_EQ(std::string(message).rfind("QV5318: The instrument is still busy with a scan.", 0),
              0u)
        << message;
    EXPECT_NE(std::string(message).find("No reply to \"FETC?\""), std::string::npos) << message;
    instrument.AwaitSent(1);                         // scan 1's readings are on their way
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS); // drops them and starts scan 2
    EXPECT_EQ(FetchWithin(10000), VI_SUCCESS);
    EXPECT_EQ(reading, 20.0);
}

TEST_F(FetchMaximumTime, CloseEndsAFetchWaitingBehindItsMarkerAndSaysWhatItWaitedFor) {
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    EXPECT_EQ(FetchWithin(0), IVIDMM_ERROR_MAX_TIME_EXCEEDED); // the readings stay owed
    std::atomic<ViStatus> status{VI_SUCCESS};
    char message[QV5318_ERROR_MESSAGE_SIZE] = "";
    std::thread fetcher([&] {
        status = FetchWithin(-1);
        QV5318_error_message(VI_NULL, status, message); // the detail is the calling thread's
    });
    AwaitLines(3); // INIT, FETC? and the marker behind it
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    fetcher.join();
    EXPECT_EQ(status.load(), VI_ERROR_INV_OBJECT);
    // FETC? went out with the earlier fetch; this one only waited for its reply.
    EXPECT_NE(std::string(message).find("while waiting for the reply to \"FETC?\""),
              std::string::npos)
        << message;
    session = VI_NULL;
}

TEST_F(FetchMaximumTime, WithoutLimitEndsWhenAnotherThreadClosesTheSession) {
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    std::atomic<ViStatus> status{VI_SUCCESS};
    std::atomic<bool> returned{false};
    std::thread fetcher([&] {
        ViReal64 value = 0.0;
        ViInt32 count = 0;
        status = QV5318_FetchMultiPoint(session, -1, 1, &value, &count);
        returned = true;
    });
    AwaitLines(2); // INIT and FETC? are out: the fetch is waiting
    const auto start = Clock::now();
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    fetcher.join();
    EXPECT_LT(MsSince(start), 2000.0); // well before the scan would end
    EXPECT_EQ(status.load(), VI_ERROR_INV_OBJECT);
    session = VI_NULL;
}

TEST(SlowInstrument, ThreeSecondsToItsFirstAnswerOpensOnTheSecondPress) {
    // The first *IDN? is answered after 3 s, past the first open's reply timeout; the second open
    // waits a whole reply timeout for what may still come, takes the late answer as the port's
    // answer time, and waits that long from then on.
    PtyPeer peer([first = true](PtyPeer& p, const std::string& line) mutable {
        if (std::exchange(first, false)) {
            std::this_thread::sleep_for(3s);
        }
        driver_test::InstrumentHandler()(p, line);
    });
    const auto options = qv5318::ParseOptions("").options;
    ViSession session = VI_NULL;
    EXPECT_EQ(qv5318::OpenSession(OpenOn(peer), options, true, true, &session), VI_ERROR_TMO);
    const ViStatus second = qv5318::OpenSession(OpenOn(peer), options, true, true, &session);
    char message[QV5318_ERROR_MESSAGE_SIZE];
    QV5318_error_message(VI_NULL, second, message);
    ASSERT_EQ(second, VI_SUCCESS) << message;
    QV5318_close(session);
}

TEST(DeathMidScan, IsFoundAReplyTimeoutAfterTheScanShouldHaveEnded) {
    // The instrument answers INIT, then nothing more; its scan takes 0.2 s (ten readings of one
    // power-line cycle), the fetch's maximum time is a minute.
    PtyPeer peer([](PtyPeer& p, const std::string& line) {
        if (!CommandOf(line).starts_with("FETC?")) {
            driver_test::InstrumentHandler()(p, line);
        }
    });
    const auto options = qv5318::ParseOptions("QueryInstrStatus=1").options;
    ViSession session = VI_NULL;
    ASSERT_EQ(qv5318::OpenSession(OpenOn(peer), options, true, true, &session), VI_SUCCESS);
    ASSERT_EQ(QV5318_ConfigureMultiPoint(session, 1, 10, 1, 0.0), VI_SUCCESS);
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    ViReal64 readings[10];
    ViInt32 count = -1;
    const auto start = Clock::now();
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 60000, 10, readings, &count), VI_ERROR_TMO);
    EXPECT_LT(MsSince(start), 10000.0); // about 2.5 s: far from the minute
    char message[QV5318_ERROR_MESSAGE_SIZE];
    QV5318_error_message(session, VI_ERROR_TMO, message);
    EXPECT_NE(std::string(message).find("stopped mid-scan"), std::string::npos) << message;
    QV5318_close(session);
}

TEST(DeathMidScan, TheNextCallSaysTheInstrumentStoppedAnsweringNotThatItIsBusy) {
    // Dead from FETC? on: the fetch times out after the scan's expected end, and the next call's
    // marker gets no answer long after the scan would have ended.
    std::atomic<bool> dead{false};
    PtyPeer peer([&](PtyPeer& p, const std::string& line) {
        dead = dead || CommandOf(line).starts_with("FETC?");
        if (!dead) {
            driver_test::InstrumentHandler()(p, line);
        }
    });
    const auto options = qv5318::ParseOptions("QueryInstrStatus=1,DriverSetup=Timeout=300").options;
    ViSession session = VI_NULL;
    ASSERT_EQ(qv5318::OpenSession(OpenOn(peer), options, true, true, &session), VI_SUCCESS);
    ASSERT_EQ(QV5318_ConfigureMultiPoint(session, 1, 10, 1, 0.0), VI_SUCCESS);
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    ViReal64 readings[10];
    ViInt32 count = -1;
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 60000, 10, readings, &count), VI_ERROR_TMO);
    EXPECT_EQ(QV5318_Initiate(session), VI_ERROR_TMO);
    char message[QV5318_ERROR_MESSAGE_SIZE];
    QV5318_error_message(session, VI_ERROR_TMO, message);
    EXPECT_EQ(std::string(message).find("still busy"), std::string::npos) << message;
    EXPECT_NE(std::string(message).find("stopped answering"), std::string::npos) << message;
    QV5318_close(session);
}

TEST(DeathMidScan, IsFoundInTimeAfterASetupFaultToo) {
    // A stray line in place of the channel delay's status leaves that setting unconfirmed; Start
    // Scan asks the instrument for it (with the scan's other settings the driver does not know),
    // so a fetch reply that never comes is still found a reply timeout after the scan's end, not
    // after the minute's maximum time.
    PtyPeer peer([](PtyPeer& p, const std::string& line) {
        const std::string command = CommandOf(line);
        if (command.starts_with("ROUT:CHAN:DEL ")) {
            p.Send("0,\"No error\"\n");
        } else if (command == "ROUT:CHAN:DEL?") {
            p.Send(ReplyTo(line, "+1.0000000E-02"));
        } else if (!command.starts_with("FETC?")) {
            driver_test::InstrumentHandler()(p, line);
        }
    });
    const auto options = qv5318::ParseOptions("QueryInstrStatus=1,DriverSetup=Timeout=300").options;
    ViSession session = VI_NULL;
    ASSERT_EQ(qv5318::OpenSession(OpenOn(peer), options, true, true, &session), VI_SUCCESS);
    const auto statuses = scan_sequence::ConfigureScan(session);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), VI_SUCCESS),
              scan_sequence::kSetupSteps - 1);
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    ViReal64 readings[10];
    ViInt32 count = -1;
    const auto start = Clock::now();
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 60000, 10, readings, &count), VI_ERROR_TMO);
    EXPECT_LT(MsSince(start), 10000.0); // about a second: far from the minute
    char message[QV5318_ERROR_MESSAGE_SIZE];
    QV5318_error_message(session, VI_ERROR_TMO, message);
    EXPECT_NE(std::string(message).find("stopped mid-scan"), std::string::npos) << message;
    QV5318_close(session);
}

TEST(StalledReply, EndsAReplyTimeoutAfterItsLastByteWhateverItMightStillHaveBeen) {
    // After a fault during Setup Scan (a stray line in place of the channel delay's status) the
    // scan's length is unknown, so the fetch may wait its whole minute for the reply to begin;
    // once 40 bytes of it have come and nothing more, a reply timeout (300 ms) ends the read.
    PtyPeer peer([](PtyPeer& p, const std::string& line) {
        if (CommandOf(line).starts_with("FETC?")) {
            p.Send(std::string(driver_test::TenReadings()).substr(0, 40));
        } else if (CommandOf(line).starts_with("ROUT:CHAN:DEL")) {
            p.Send("0,\"No error\"\n");
        } else {
            driver_test::InstrumentHandler()(p, line);
        }
    });
    const auto options = qv5318::ParseOptions("QueryInstrStatus=1,DriverSetup=Timeout=300").options;
    ViSession session = VI_NULL;
    ASSERT_EQ(qv5318::OpenSession(OpenOn(peer), options, true, true, &session), VI_SUCCESS);
    const auto statuses = scan_sequence::ConfigureScan(session);
    EXPECT_NE(std::count(statuses.begin(), statuses.end(), VI_SUCCESS), scan_sequence::kSetupSteps);
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    ViReal64 readings[10];
    ViInt32 count = -1;
    const auto start = Clock::now();
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 60000, 10, readings, &count), VI_ERROR_TMO);
    EXPECT_LT(MsSince(start), 10000.0); // a reply timeout and a little: far from the minute
    EXPECT_EQ(count, 0);
    char message[QV5318_ERROR_MESSAGE_SIZE];
    QV5318_error_message(session, VI_ERROR_TMO, message);
    EXPECT_NE(std::string(message).find("stopped after"), std::string::npos) << message;
    EXPECT_EQ(std::string(message).find("60000 ms"), std::string::npos) << message;
    QV5318_close(session);
}

TEST(Opening, AfterACloseWithReadingsOwedTheNextSessionWaitsForThemInsteadOfCallingItSilent) {
    // Closed while a 1.5 s scan's readings were owed; the next session at once. Its first call
    // waits for what may still come: the readings, then its marker's answer.
    ScanningInstrument instrument(1500ms);
    const auto options = qv5318::ParseOptions("QueryInstrStatus=0").options;
    ViSession session = VI_NULL;
    ASSERT_EQ(qv5318::OpenSession(OpenOn(instrument.Peer()), options, false, false, &session),
              VI_SUCCESS);
    ASSERT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    ViReal64 reading = 0.0;
    ViInt32 points = 0;
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 0, 1, &reading, &points),
              IVIDMM_ERROR_MAX_TIME_EXCEEDED);
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    ASSERT_EQ(qv5318::OpenSession(OpenOn(instrument.Peer()), options, false, false, &session),
              VI_SUCCESS);
    const ViStatus started = QV5318_Initiate(session);
    char message[QV5318_ERROR_MESSAGE_SIZE];
    QV5318_error_message(session, started, message);
    EXPECT_EQ(started, VI_SUCCESS) << message;
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 10000, 1, &reading, &points), VI_SUCCESS);
    EXPECT_EQ(reading, 20.0); // the new scan's, never the old one's
    QV5318_close(session);
}

TEST(CheckValues, AReplyHeldBackAcrossAMarkerNeverPassesForALaterLine) {
    // Q2's reply is kept and slipped in before Q4's, after the marker that Q3's lost reply made
    // the driver send: the count started again after that marker, in the other half, so the old
    // check value is not Q4's.
    PtyPeer peer([kept = std::string()](PtyPeer& p, const std::string& line) mutable {
        if (const auto marker = MarkerValue(line)) {
            p.Send(*marker + "\n");
            return;
        }
        const std::string command = CommandOf(line);
        const std::string reply = ReplyTo(line, "R" + command.substr(1, command.size() - 2));
        if (command == "Q2?") {
            kept = reply;
        } else if (command == "Q3?") {
            return; // lost
        } else if (command == "Q4?") {
            p.Send(kept);
        }
        p.Send(reply);
    });
    qv5318::ScpiClient client(OpenOn(peer), 150);
    std::string reply;
    ASSERT_TRUE(client.Query("Q1?", reply).Ok()); // with the opening marker
    ASSERT_TRUE(client.Query("Q2?", reply).Ok());
    EXPECT_EQ(client.Query("Q3?", reply).status, VI_ERROR_TMO);
    const qv5318::Outcome fourth = client.Query("Q4?", reply);
    EXPECT_EQ(fourth.status, IVI_ERROR_UNEXPECTED_RESPONSE) << reply;
    const qv5318::Outcome fifth = client.Query("Q5?", reply);
    ASSERT_TRUE(fifth.Ok()) << fifth.detail;
    EXPECT_EQ(reply, "R5");
}

} // namespace
