// The logging loop on a clock of its own: the schedule, overruns, failed scans, a lost
// connection and its one gap row, stops and a failing output.
#include "LogLoop.h"

#include "DriverInstrument.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qvlog::ScanKind;
using qvlog::SteadyTime;

// Time passes only when the loop sleeps or the instrument works.
class FakeClock final : public qvlog::LoopClock {
public:
    // Reading the time does not move it, so the loop can ask as often as it likes without shifting
    // any expected start.
    SteadyTime Now() override { return now; }
    // Wall time is tied to the steady time: it is `wallStart` when `now` is zero and advances by
    // the same amount, which lets a test predict a row's timestamp exactly.
    qvlog::SystemTime WallNow() override {
        return wallStart +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(now - SteadyTime());
    }
    // Jumps straight to `when` instead of waiting. The return value tells the loop whether to go
    // on: false means that a stop came before or during the sleep. A sleep until a time already
    // past leaves the clock alone, but its negative length is still recorded.
    bool SleepUntil(SteadyTime when) override {
        sleeps.push_back(when - now);
        // `stopAt` is looked at only here, so a stop due while a scan or connect runs shows up at
        // the next sleep that reaches it. A stop at the very moment of waking counts as a stop.
        // The max keeps time from running backwards when `stopAt` has already gone by.
        if (stopAt && when >= *stopAt) {
            now = std::max(now, *stopAt);
            stopped = true;
            return false;
        }
        now = std::max(now, when);
        return !stopped;
    }
    bool StopRequested() override { return stopped; }

    SteadyTime now{};
    qvlog::SystemTime wallStart = qvlog::SystemTime(std::chrono::seconds(1'800'000'000));
    std::optional<SteadyTime> stopAt; // a stop signal comes at this time
    bool stopped = false;
    std::vector<qvlog::Nanoseconds> sleeps;
};

// One scripted scan. The defaults make a good scan of 300 ms with a reading for each of the
// fixture's three channels, so `{}` in a script stands for a scan with nothing special about it.
struct ScanStep {
    ScanKind kind = ScanKind::Done;
    qvlog::Nanoseconds takes = 300ms;
    std::vector<double> readings{21.5, 22.25, 23.0};
    std::string message;
};

// One scripted connect attempt; `{}` is one that works after 200 ms. `LogLoop::At` counts on that
// 200 ms for its zero point.
struct ConnectStep {
    bool connected = true;
    qvlog::Nanoseconds takes = 200ms;
    std::string message;
};

// Plays back the scripted steps in order and moves the shared clock by what each one takes. When a
// script runs out, every further step is a default, good one, so a test that needs lasting failure
// must queue enough failures or set the away span.
class FakeInstrument final : public qvlog::Instrument {
public:
    explicit FakeInstrument(FakeClock& clock) : m_clock(clock) {}

    qvlog::ConnectOutcome Connect() override {
        ConnectStep step;
        // The span includes `awayFrom` and excludes `awayUntil`, and what counts is when the
        // attempt starts: one begun just before `awayUntil` still fails, even if it ends after it.
        // Both ends must be set together, since `awayUntil` is read whenever `awayFrom` is set.
        // Scripted connects are not used up during the span.
        if (awayFrom && m_clock.now >= *awayFrom && m_clock.now < *awayUntil) {
            step = {false, awayAttemptTakes, "no such device"};
        } else if (!connects.empty()) {
            step = connects.front();
            connects.pop_front();
        }
        // Stored before the clock moves, so the tests compare starts of attempts, not their ends.
        connectTimes.push_back(m_clock.now);
        m_clock.now += step.takes;
        open = step.connected;
        return {step.connected, false, step.message};
    }
    qvlog::ScanOutcome Scan() override {
        // Catches a loop that scans after `Close` or after a failed connect without a new session
        // in between.
        EXPECT_TRUE(open) << "a scan on a closed session";
        ScanStep step;
        if (!scans.empty()) {
            step = scans.front();
            scans.pop_front();
        }
        // Being away overrides the script, but the scripted step has been taken from the queue by
        // then and is lost. The override takes 50 ms, so the first reconnect comes 50 ms after the
        // start of the scan that failed.
        if (awayFrom && m_clock.now >= *awayFrom && m_clock.now < *awayUntil) {
            step = {ScanKind::Lost, 50ms, {}, "hung up"};
        }
        scanTimes.push_back(m_clock.now);
        m_clock.now += step.takes;
        return {step.kind, step.readings, step.message};
    }
    void Close() override {
        open = false;
        // Counts each call, also one on a session that is already closed, so a superfluous close
        // shows up in the tests that check the number.
        ++closes;
    }
    // As new, for the next case of a table.
    void Reset() {
        scans.clear();
        connects.clear();
        awayFrom.reset();
        awayUntil.reset();
        awayAttemptTakes = 10ms;
        scanTimes.clear();
        connectTimes.clear();
        open = false;
        closes = 0;
    }

    std::deque<ScanStep> scans;
    std::deque<ConnectStep> connects;
    // The instrument is switched off over this span: a scan in it is lost, an open fails.
    std::optional<SteadyTime> awayFrom;
    std::optional<SteadyTime> awayUntil;
    // An attempt then: an absent device fails at once, a silent one after the driver's timeout.
    qvlog::Nanoseconds awayAttemptTakes = 10ms;
    std::vector<SteadyTime> scanTimes;
    std::vector<SteadyTime> connectTimes;
    bool open = false;
    int closes = 0;

private:
    // Refers to the fixture's clock. Tests start afresh by assigning a new `FakeClock` into that
    // same object, which keeps this reference good.
    FakeClock& m_clock;
};

class FakeSink final : public qvlog::RowSink {
public:
    std::string Write(const qvlog::LogRow& row) override {
        // Counts the rows already kept: with `failAt` at 2, the first two writes succeed and the
        // third fails. A refused row is not stored.
        if (failAt && rows.size() == *failAt) {
            return "No space left on device";
        }
        rows.push_back(row);
        return "";
    }
    std::vector<qvlog::LogRow> rows;
    std::optional<std::size_t> failAt;
};

class NoteTaker final : public qvlog::LoopObserver {
public:
    void Note(const std::string& text) override { notes.push_back(text); }
    // Keeps just the attempt's number, which is enough to show that numbering starts at 1 and
    // skips nothing.
    void Reconnecting(int attempt, const std::string&, SteadyTime) override {
        attempts.push_back(attempt);
    }
    std::vector<std::string> notes;
    std::vector<int> attempts;
};

class LogLoop : public ::testing::Test {
protected:
    // Runs to the end on the fixture's own objects. They keep their state afterwards, so a test
    // that runs more than once must reset the clock, the scripts and the rows itself.
    qvlog::LoopResult Run() { return qvlog::RunLoop(settings, instrument, clock, sink, observer); }
    // Seconds since the loop started (the first connect takes 200 ms).
    double At(SteadyTime time) const {
        // Holds only for runs whose first connect works at once and takes the default 200 ms: a
        // scan at 1.2 s on the clock is then at 1.0 here, the start of slot 1.
        return std::chrono::duration<double>(time - (SteadyTime() + 200ms)).count();
    }

    FakeClock clock;
    FakeInstrument instrument{clock};
    FakeSink sink;
    NoteTaker observer;
    // One scan a second without an end. A test that sets neither `count` nor `duration` has to end
    // the run in another way: by a stop, a failing sink or an instrument that does not open.
    qvlog::LoopSettings settings{{101, 102, 103}, 1s, std::nullopt, std::nullopt};
};

TEST_F(LogLoop, ScansStartOnTheGridWhateverTheyTake) {
    // Durations of the scans, and the slot each should start in: an overrun skips the slots it
    // ran into and keeps to the grid; a scan ending exactly at a slot's start does not skip it.
    struct Case {
        std::vector<qvlog::Nanoseconds> takes;
        std::vector<double> starts;
        std::vector<std::string> notes; // what each row's status says after "ok"
    };
    // In the second case the scan of slot 1 runs from 1.0 to 3.5 s, past the starts of slots 2 and
    // 3, so the next one starts at 4. In the third, the first scan ends at exactly 1.0 and slot 1
    // is still used; the second ends at 2.001 and loses slot 2. The 1001 ms appear as "1.0 s" in
    // the status because it shows one decimal.
    const std::vector<Case> cases{
        {{300ms, 900ms, 999ms, 10ms}, {0, 1, 2, 3}, {"", "", "", ""}},
        {{300ms, 2500ms, 300ms},
         {0, 1, 4},
         {"",
          "; overran: took 2.5 s of a 1s interval, 2 slots "
          "skipped",
          ""}},
        {{1000ms, 1001ms, 300ms},
         {0, 1, 3},
         {"",
          "; overran: took 1.0 s of a 1s interval, 1 slot "
          "skipped",
          ""}},
    };
    for (const Case& c : cases) {
        // The clock has to go back to zero for each case, or `At` would count from the first
        // case's start.
        clock = FakeClock();
        instrument.scans.clear();
        instrument.scanTimes.clear();
        sink.rows.clear();
        for (auto takes : c.takes) {
            instrument.scans.push_back({ScanKind::Done, takes, {21.5, 22.25, 23.0}, ""});
        }
        // As many slots as scripted scans, so no default scan slips in at the end.
        settings.count = static_cast<std::int64_t>(c.takes.size());
        const qvlog::LoopResult result = Run();
        EXPECT_EQ(result.exitStatus, 0);
        // Stops the test here on a wrong count, because the loop below indexes both vectors by
        // `i`.
        ASSERT_EQ(instrument.scanTimes.size(), c.starts.size());
        for (std::size_t i = 0; i < c.starts.size(); ++i) {
            EXPECT_DOUBLE_EQ(At(instrument.scanTimes[i]), c.starts[i]) << "scan " << i;
            EXPECT_EQ(sink.rows[i].status, "ok" + c.notes[i]) << "scan " << i;
        }
    }
}

TEST_F(LogLoop, ADurationRunsTheSlotsThatStartWithinIt) {
    // Slots 0 to 119 start before the 120 s are over. Slot 120 would start exactly at the end and
    // is not run.
    settings.duration = 2min;
    const qvlog::LoopResult result = Run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.rows, 120);
    EXPECT_DOUBLE_EQ(At(instrument.scanTimes.back()), 119.0);
    EXPECT_EQ(instrument.closes, 1);
    EXPECT_FALSE(instrument.open);
}

TEST_F(LogLoop, RowsCarryTheWallTimeReadingsAndFlags) {
    // Two values for three channels: the second is not a number and the third is absent, which the
    // row must tell apart in its flags while leaving both readings empty.
    instrument.scans.push_back({ScanKind::Done, 300ms, {21.5, NAN}, ""});
    settings.count = 1;
    Run();
    ASSERT_EQ(sink.rows.size(), 1u);
    const qvlog::LogRow& row = sink.rows[0];
    // The scan runs from 200 to 500 ms on the clock, so the row carries the time at which its scan
    // started, not when it ended.
    EXPECT_EQ(row.time, clock.wallStart + 200ms);
    ASSERT_EQ(row.readings.size(), 3u);
    EXPECT_EQ(row.readings[0], 21.5);
    EXPECT_FALSE(row.readings[1]) << "over range: no number";
    EXPECT_FALSE(row.readings[2]) << "not delivered: no number";
    EXPECT_EQ(row.flags, "102:over 103:missing");
    EXPECT_EQ(row.status, "ok");
}

TEST_F(LogLoop, AFailedScanIsARowAndTheScheduleGoesOn) {
    // The failed scan delivers three readings on purpose, to show that the loop drops them rather
    // than having none to write.
    instrument.scans = {{}, {ScanKind::Failed, 400ms, {1, 2, 3}, "fetching: Instrument error"}, {}};
    settings.count = 3;
    const qvlog::LoopResult result = Run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.failed, 1);
    ASSERT_EQ(sink.rows.size(), 3u);
    EXPECT_EQ(sink.rows[1].status, "failed: fetching: Instrument error");
    for (const auto& reading : sink.rows[1].readings) {
        EXPECT_FALSE(reading) << "a failed scan's readings are not trusted";
    }
    // The failed scan ends at 1.4 s, and the next one still waits for its slot at 2.0 s; a failure
    // does not move the grid or bring on an early retry.
    EXPECT_DOUBLE_EQ(At(instrument.scanTimes[2]), 2.0);
    EXPECT_EQ(instrument.connectTimes.size(), 1u) << "no reconnect for a failed scan";
}

TEST_F(LogLoop, ALostConnectionIsOneRowThenItConnectsAgainWithBackoff) {
    // The second scan starts at 1.0 s and is lost at 1.1 s, where the first reconnect attempt
    // begins.
    instrument.scans = {{}, {ScanKind::Lost, 100ms, {}, "hung up"}, {}, {}};
    // The first connect, then three failed attempts and one that works.
    instrument.connects = {
        {}, {false, 10ms, "no device"}, {false, 10ms, "no device"}, {false, 10ms, "no reply"}, {}};
    // The row of the lost scan counts towards `count`: one good row, the gap row and two more good
    // rows make four.
    settings.count = 4;
    const qvlog::LoopResult result = Run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.gaps, 1);
    ASSERT_EQ(sink.rows.size(), 4u);
    EXPECT_EQ(sink.rows[1].status, "connection lost: hung up; reconnecting");
    EXPECT_EQ(sink.rows[1].flags, "");
    // At once after the loss, then 0.25 s, 0.5 s and 1 s, each from the start of the attempt
    // before.
    ASSERT_EQ(instrument.connectTimes.size(), 5u);
    // The 10 ms an attempt takes are not added to the wait, since each wait runs from the
    // attempt's start: 1.1, 1.35, 1.85 and 2.85 s. The last one opens after 200 ms, at 3.05 s.
    const std::vector<double> attempts{1.1, 1.1 + 0.25, 1.35 + 0.5, 1.85 + 1.0};
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        // Compared with a tolerance, because sums such as 1.1 + 0.25 need not give the same double
        // as the converted clock time.
        EXPECT_NEAR(At(instrument.connectTimes[i + 1]), attempts[i], 1e-9) << "attempt " << i;
    }
    EXPECT_EQ(observer.attempts, (std::vector<int>{1, 2, 3, 4}));
    // Back at 3.05 s: the next slot is 4; slots 2 and 3 were missed.
    EXPECT_DOUBLE_EQ(At(instrument.scanTimes[2]), 4.0);
    EXPECT_EQ(sink.rows[2].status, "ok; reconnected after 2.0 s (4 attempts), 2 slots missed");
    EXPECT_EQ(sink.rows[3].status, "ok");
    EXPECT_EQ(instrument.closes, 2)
        << "the lost session closed before connecting again, then at the end";
    ASSERT_EQ(observer.notes.size(), 2u);
    EXPECT_NE(observer.notes[0].find("connection lost at "), std::string::npos);
    EXPECT_NE(observer.notes[1].find("connected again after 2.0 s"), std::string::npos);
}

// `ReconnectDelay` takes the number of attempts that have failed so far: none gives no wait, the
// first gives 0.25 s, and each further one doubles it up to the limit. With a limit of 30 s, the
// wait after 16 s would be 32 s and is cut to 30; a limit of 100 ms cuts even the first wait. The
// first row also fixes the default limit at 1 s.
TEST_F(LogLoop, BackoffDoublesUpToItsLongestWait) {
    struct Case {
        qvlog::Nanoseconds longest;
        std::vector<double> delays; // before attempts 1 to 11
    };
    const std::vector<Case> cases{
        {qvlog::kDefaultRetryMax, {0, 0.25, 0.5, 1, 1, 1, 1, 1, 1, 1, 1}},
        {30s, {0, 0.25, 0.5, 1, 2, 4, 8, 16, 30, 30, 30}},
        {100ms, {0, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}},
    };
    for (const Case& c : cases) {
        std::vector<double> delays;
        for (int failed = 0; failed <= 10; ++failed) {
            delays.push_back(
                std::chrono::duration<double>(qvlog::ReconnectDelay(failed, c.longest)).count());
        }
        EXPECT_EQ(delays, c.delays) << c.longest.count();
    }
}

TEST_F(LogLoop, AfterAnyOutageTheFirstGoodRowComesAtTheFirstSlotAfterTheSetUp) {
    // The instrument goes away as the fourth scan starts and answers again `outage` later. The
    // session must be open and set up within 3 s of that (by default), the next scan comes at the
    // first slot after it, and no slot after it is missed.
    struct Case {
        qvlog::Nanoseconds outage;
        qvlog::Nanoseconds interval;
        qvlog::Nanoseconds retryMax;
        bool withinThreeSeconds;
        qvlog::Nanoseconds attemptTakes = 10ms; // a failed attempt while it is away
    };
    // With a silent instrument an attempt lasts longer than the 1 s wait, so attempts follow each
    // other directly. The worst delay is then one begun just before the instrument answers, 2.3 s,
    // plus 0.2 s for the good one: 2.5 s. In the last case the attempts start at 3.25, 3.5, 4, 5,
    // 7, 11, 19, 35 and 65 s on the clock. The instrument is back at 43.2 s, so the session is
    // ready only 22 s later.
    const std::vector<Case> cases{
        {2s, 1s, qvlog::kDefaultRetryMax, true},
        {40s, 1s, qvlog::kDefaultRetryMax, true},
        {2s, 10s, qvlog::kDefaultRetryMax, true},
        {40s, 10s, qvlog::kDefaultRetryMax, true},
        {40s, 100ms, qvlog::kDefaultRetryMax, true},
        {3h, 1s, qvlog::kDefaultRetryMax, true},
        // A silent instrument: each attempt waits out the driver's 2.3 s timeout.
        {2s, 1s, qvlog::kDefaultRetryMax, true, 2300ms},
        {40s, 1s, qvlog::kDefaultRetryMax, true, 2300ms},
        {40s + 2250ms, 1s, qvlog::kDefaultRetryMax, true, 2300ms},
        {40s, 1s, 30s, false}, // a longer wait allowed is a longer wait taken
    };
    for (const Case& c : cases) {
        clock = FakeClock();
        instrument.Reset();
        sink.rows.clear();
        settings.interval = c.interval;
        settings.retryMax = c.retryMax;
        settings.count = std::nullopt;
        // Long enough for the slots before the outage, the outage itself, a longest wait that
        // began just before its end, and some good rows after it.
        settings.duration = 8 * c.interval + c.outage + 2 * c.retryMax + 5s;
        // The start of slot 3 on the clock, so exactly three scans succeed first. The first case
        // runs like this: lost at 3.25 s, attempts at 3.25, 3.5, 4 and 5 s, instrument back at 5.2
        // s, good attempt at 6 s, ready at 6.2 s, which is the very start of slot 6.
        const SteadyTime away = SteadyTime() + 200ms + 3 * c.interval;
        const SteadyTime back = away + c.outage;
        instrument.awayFrom = away;
        instrument.awayUntil = back;
        instrument.awayAttemptTakes = c.attemptTakes;
        const std::string name = std::to_string(c.outage.count()) + " ns away, interval " +
                                 std::to_string(c.interval.count());
        const qvlog::LoopResult result = Run();
        EXPECT_EQ(result.exitStatus, 0) << name;
        EXPECT_EQ(result.gaps, 1) << name;
        // The attempt that worked, and when its set-up ended (a good connect takes 200 ms).
        const auto good =
            std::find_if(instrument.connectTimes.begin() + 1, instrument.connectTimes.end(),
                         [&](SteadyTime t) { return t >= back; });
        ASSERT_NE(good, instrument.connectTimes.end()) << name;
        // `Reset` emptied the connect script, so the attempt that works is a default step of 200
        // ms.
        const SteadyTime setUp = *good + 200ms;
        EXPECT_EQ(setUp - back <= 3s, c.withinThreeSeconds)
            << name << ": set up " << std::chrono::duration<double>(setUp - back).count()
            << " s after the instrument answered";
        const auto firstAfter =
            std::find_if(instrument.scanTimes.begin(), instrument.scanTimes.end(),
                         [&](SteadyTime t) { return t >= back; });
        ASSERT_NE(firstAfter, instrument.scanTimes.end()) << name;
        // Built with the loop's own origin, the end of the first connect, so that both number the
        // slots alike.
        const qvlog::Schedule schedule(SteadyTime() + 200ms, c.interval);
        EXPECT_EQ(*firstAfter, schedule.SlotStart(schedule.FirstSlotFrom(setUp))) << name;
        const auto row = std::find_if(sink.rows.begin(), sink.rows.end(), [](const auto& r) {
            return r.status.starts_with("ok; reconnected after ");
        });
        ASSERT_NE(row, sink.rows.end()) << name;
        // The row after the reconnection must exist and be good too, which shows that the schedule
        // really picked up again.
        EXPECT_TRUE(std::next(row) != sink.rows.end() && std::next(row)->status.starts_with("ok"))
            << name;
    }
}

TEST_F(LogLoop, WaitingForTheInstrumentAtTheStart) {
    // Three attempts fail (one of them in the set-up), the fourth opens: logging starts then.
    settings.waitForInstrument = true;
    settings.count = 2;
    // The attempts start at 0, 0.25, 0.75 and 1.75 s: the same growing waits as after a lost
    // connection. The third takes 400 ms, which is within its 1 s wait and so does not delay the
    // fourth.
    instrument.connects = {{false, 10ms, "opening 'ASRL1::INSTR': no such device"},
                           {false, 10ms, "opening 'ASRL1::INSTR': no such device"},
                           {false, 400ms, "setting up: a damaged reply"},
                           {}};
    qvlog::LoopResult result = Run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.rows, 2);
    EXPECT_EQ(result.gaps, 0) << "waiting at the start is no gap";
    ASSERT_EQ(instrument.connectTimes.size(), 4u);
    EXPECT_EQ(instrument.connectTimes[1] - instrument.connectTimes[0], 250ms);
    // The schedule begins when the session opens, not when the program started waiting, so no
    // slots are missed.
    EXPECT_EQ(instrument.scanTimes.front(), instrument.connectTimes[3] + 200ms);
    ASSERT_EQ(observer.notes.size(), 2u);
    EXPECT_EQ(observer.notes[0], "the instrument did not open: opening 'ASRL1::INSTR': no such "
                                 "device; trying again until it answers");
    EXPECT_EQ(observer.notes[1], "connected after 2.0 s (4 attempts); logging starts");

    // A stop while waiting, and a duration that runs out, end the run with nothing logged and
    // nothing failed.
    for (const bool byStop : {true, false}) {
        clock = FakeClock();
        instrument.Reset();
        sink.rows.clear();
        // Far more failures than 30 s of attempts can use up; if the script ran out, the next
        // attempt would succeed by default and rows would appear.
        for (int i = 0; i < 1000; ++i) {
            instrument.connects.push_back({false, 10ms, "no such device"});
        }
        settings.count = std::nullopt;
        settings.duration = byStop ? std::nullopt : std::optional<qvlog::Nanoseconds>(20s);
        clock.stopAt = byStop ? std::optional<SteadyTime>(SteadyTime() + 30s) : std::nullopt;
        result = Run();
        EXPECT_EQ(result.exitStatus, 0) << byStop;
        EXPECT_EQ(result.failure, qvlog::LoopResult::Failure::None) << byStop;
        EXPECT_TRUE(sink.rows.empty()) << byStop;
        // The run must end at its limit and not sleep through to the next attempt. With no session
        // ever opened, the duration counts from the start of the waiting.
        EXPECT_LE(clock.now, SteadyTime() + (byStop ? 30s : 20s)) << byStop;
        EXPECT_FALSE(instrument.open);
    }
}

TEST_F(LogLoop, AConnectionThatNeverComesBackEndsWithTheDuration) {
    instrument.scans = {{ScanKind::Lost, 100ms, {}, "hung up"}};
    // Only the first attempt opens. At the default longest wait of 1 s, the 60 s use about 60
    // attempts, so the 99 failures last to the end.
    for (int i = 0; i < 100; ++i) {
        instrument.connects.push_back({i == 0, 10ms, "no device"});
    }
    settings.duration = 60s;
    const qvlog::LoopResult result = Run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(sink.rows.size(), 1u) << "the gap is one row, however long";
    EXPECT_LE(clock.now, SteadyTime() + 200ms + 60s);
    EXPECT_GT(instrument.connectTimes.size(), 5u);
}

TEST_F(LogLoop, AStopWhileWaitingEndsAfterTheLastWholeRow) {
    // The scans start at 0.2, 1.2 and 2.2 s on the clock. The third ends at 2.5 s, and the stop is
    // then met in the sleep towards 3.2 s.
    clock.stopAt = SteadyTime() + 2500ms;
    const qvlog::LoopResult result = Run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(sink.rows.size(), 3u);
    EXPECT_FALSE(instrument.open);
}

TEST_F(LogLoop, AScanCutShortByAStopHasNoRow) {
    // The second scan reports itself cut short and hands over two readings, which must not become
    // a row. The clock has no stop set here, so `ScanKind::Stopped` by itself has to end the run.
    instrument.scans = {{}, {ScanKind::Stopped, 100ms, {1, 2}, ""}};
    const qvlog::LoopResult result = Run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(sink.rows.size(), 1u);
    EXPECT_FALSE(instrument.open);
}

TEST_F(LogLoop, AStopDuringAScanStillWritesItsRow) {
    // The signal comes while the second scan runs; its row is written, then the loop ends.
    struct StopInScan final : qvlog::Instrument {
        FakeInstrument& inner;
        FakeClock& clock;
        StopInScan(FakeInstrument& i, FakeClock& c) : inner(i), clock(c) {}
        qvlog::ConnectOutcome Connect() override { return inner.Connect(); }
        qvlog::ScanOutcome Scan() override {
            auto outcome = inner.Scan();
            // Set only after the inner scan has finished as `Done`, so the loop gets a complete
            // scan and a pending stop together. Unlike `ScanKind::Stopped`, this must not cost the
            // row.
            clock.stopped = inner.scanTimes.size() == 2;
            return outcome;
        }
        void Close() override { inner.Close(); }
    } stopping(instrument, clock);
    // Called directly because `Run` would pass the fixture's instrument instead of the wrapper.
    const qvlog::LoopResult result = qvlog::RunLoop(settings, stopping, clock, sink, observer);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(sink.rows.size(), 2u);
}

TEST_F(LogLoop, AnOutputThatFailsEndsTheRunWithItsReason) {
    sink.failAt = 2;
    const qvlog::LoopResult result = Run();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.failure, qvlog::LoopResult::Failure::Write);
    EXPECT_EQ(result.error, "No space left on device");
    // Only rows that were really written are counted; the third, refused one is not.
    EXPECT_EQ(result.rows, 2);
    EXPECT_FALSE(instrument.open);
}

TEST_F(LogLoop, AnInstrumentThatNeverOpensIsAFailureWithoutRows) {
    // Just one failure is queued. A second attempt would succeed by default, so the empty results
    // below also show that the loop does not retry unless told to wait for the instrument.
    instrument.connects = {{false, 2s, "opening 'ASRL1::INSTR': QV5318: Timeout"}};
    const qvlog::LoopResult result = Run();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.failure, qvlog::LoopResult::Failure::Connect);
    EXPECT_EQ(result.error, "opening 'ASRL1::INSTR': QV5318: Timeout");
    EXPECT_TRUE(sink.rows.empty());
    EXPECT_TRUE(instrument.scanTimes.empty());
}

TEST(ScanStatus, DecidesWhatComesNext) {
    struct Case {
        ViStatus status;
        ScanKind kind;
    };
    // What matters is whether the session can still be used. A warning is a finished scan.
    // Timeouts and I/O errors count as lost and lead to closing and reconnecting, while errors the
    // instrument or driver reports keep the session and cost one row.
    const std::vector<Case> cases{
        {VI_SUCCESS, ScanKind::Done},
        {IVIDMM_WARN_OVER_RANGE, ScanKind::Done},
        {VI_ERROR_CONN_LOST, ScanKind::Lost},
        {VI_ERROR_IO, ScanKind::Lost},
        {VI_ERROR_RSRC_NFOUND, ScanKind::Lost},
        {VI_ERROR_INV_OBJECT, ScanKind::Lost},
        {VI_ERROR_TMO, ScanKind::Lost},
        {IVIDMM_ERROR_MAX_TIME_EXCEEDED, ScanKind::Lost},
        {IVI_ERROR_INSTRUMENT_STATUS, ScanKind::Failed},
        {IVI_ERROR_UNEXPECTED_RESPONSE, ScanKind::Failed},
        {IVI_ERROR_INVALID_VALUE, ScanKind::Failed},
        {QV5318_ERROR_INTERNAL, ScanKind::Failed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvlog::KindOfStatus(c.status), c.kind) << std::hex << c.status;
    }
}

} // namespace
