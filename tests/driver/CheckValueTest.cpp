// The check values of a long session and the wire time of a long reply, through ScpiClient's
// public calls against in-memory instruments: the count runs through both of its halves many
// times with a marker between them, every value one *ESE takes; a marker never repeats the last
// one's first value, even where that is 255; a reply that has begun and keeps coming at the
// line's rate is read whole, however much longer than the reply timeout its wire time is.
#include "Proof.h"
#include "PtyPeer.h"
#include "ScpiClient.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using driver_test::CheckAnswer;
using driver_test::ReplyTo;
using Clock = std::chrono::steady_clock;

// Answers each line at once: its fields ("1" for a query that is not a marker alone), then
// the check values the line asks back. Keeps every line written.
class PromptInstrument final : public qv5318::Transport {
public:
    explicit PromptInstrument(std::vector<std::string>& written) : m_written(written) {}

    qv5318::IoResult Write(std::string_view bytes, qv5318::Deadline) override {
        const std::string line(bytes.substr(0, bytes.size() - 1));
        m_written.push_back(line);
        m_answer = driver_test::MarkerValue(line) ? CheckAnswer(line) : ReplyTo(line, "1");
        if (!m_answer.empty() && m_answer.back() == '\n') {
            m_answer.pop_back();
        }
        return {};
    }
    qv5318::IoResult ReadLine(std::string& line, qv5318::Deadline) override {
        if (m_answer.empty()) {
            return qv5318::IoResult{qv5318::IoError::Timeout, 0, {}};
        }
        line = std::exchange(m_answer, std::string());
        return {};
    }
    void DiscardInput() override {}
    void Interrupt() override {}
    std::string Name() const override { return "prompt-instrument-" + std::to_string(m_serial); }
    int Baud() const override { return 0; }

private:
    std::vector<std::string>& m_written;
    std::string m_answer;
    unsigned m_serial = ++s_serials;
    static inline unsigned s_serials = 0;
};

// The "*ESE n" values a line sets, in order.
std::vector<int> CheckValuesOf(const std::string& line) {
    static const std::regex ese(R"(\*ESE (\d+);)");
    std::vector<int> values;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), ese);
         it != std::sregex_iterator(); ++it) {
        values.push_back(std::stoi((*it)[1]));
    }
    return values;
}

// Far more queries than one half of the count holds (the logger sends thousands in a night):
// each line's value is one *ESE takes, in its half, and unused since the last marker.
TEST(CheckValues, ACountRunsThroughBothHalvesWithAMarkerBetweenAndStaysInRange) {
    std::vector<std::string> written;
    qv5318::ScpiClient client(std::make_unique<PromptInstrument>(written), 150);
    for (int i = 0; i < 1000; ++i) {
        std::string reply;
        ASSERT_EQ(client.Query("*OPC?", reply).status, VI_SUCCESS) << "query " << i;
        ASSERT_EQ(reply, "1") << "query " << i;
    }
    int markers = 0;
    std::optional<bool> lowHalf; // none before the first marker
    std::set<int> since;         // values used since the last marker
    std::set<bool> halvesSeen;
    for (const std::string& line : written) {
        const std::vector<int> values = CheckValuesOf(line);
        ASSERT_FALSE(values.empty()) << line;
        for (const int value : values) {
            EXPECT_GE(value, 0) << line;
            EXPECT_LE(value, qv5318::kLastCheckValue) << line;
        }
        if (values.size() == qv5318::kMarkerValues) {
            ++markers;
            lowHalf = !lowHalf.value_or(false);
            since.clear();
            continue;
        }
        ASSERT_EQ(values.size(), 1u) << line;
        ASSERT_TRUE(lowHalf.has_value()) << "a count before any marker: " << line;
        const int value = values[0];
        halvesSeen.insert(*lowHalf);
        if (*lowHalf) {
            EXPECT_GE(value, qv5318::kFirstCheckValue) << line;
            EXPECT_LE(value, qv5318::kLastLowCheckValue) << line;
        } else {
            EXPECT_GT(value, qv5318::kLastLowCheckValue) << line;
            EXPECT_LE(value, qv5318::kLastCheckValue) << line;
        }
        EXPECT_TRUE(since.insert(value).second) << "used twice since the marker: " << line;
    }
    EXPECT_EQ(halvesSeen.size(), 2u);
    // Each line carries a marker or a count value, and a half holds 127 values: 1000 lines
    // take at least 8 markers.
    EXPECT_GE(markers, 8);
}

// A marker's first value is never the last marker's first value, nor one the register may
// still hold, whatever those are (255 included), and it may be any other value a check takes.
TEST(CheckValues, AMarkerNeverRepeatsTheLastFirstValueEvenAt255) {
    for (const int last : {255, 0, 128}) {
        const qv5318::Proof previous{{last, 7, 7}, true};
        qv5318::RegisterValues mayHold;
        mayHold.set(100);
        std::set<int> firsts;
        // 20000 draws of about 250 values: each one allowed comes, with odds below 10^-30 not.
        for (int i = 0; i < 20000; ++i) {
            const qv5318::Proof marker = qv5318::NewMarker(previous, mayHold);
            ASSERT_EQ(marker.values.size(), qv5318::kMarkerValues);
            for (const int value : marker.values) {
                ASSERT_GE(value, 0) << "after " << last;
                ASSERT_LE(value, 255) << "after " << last;
            }
            ASSERT_NE(marker.values[0], last);
            ASSERT_NE(marker.values[0], 100) << "a value the register may hold";
            ASSERT_GE(marker.values[0], qv5318::kFirstCheckValue);
            firsts.insert(marker.values[0]);
        }
        const std::size_t allowed =
            256 - qv5318::kFirstCheckValue - 1 - (last >= qv5318::kFirstCheckValue ? 1 : 0);
        EXPECT_EQ(firsts.size(), allowed) << "after " << last;
    }
}

// After a long run of unproven lines every value may be one the register holds: a marker is
// still drawn (the draw once never ended), its first value at least not the last marker's.
TEST(CheckValues, AMarkerIsDrawnWhenEveryValueMayBeHeld) {
    qv5318::RegisterValues everything;
    everything.set();
    const qv5318::Proof previous{{200, 7, 7}, true};
    for (int i = 0; i < 100; ++i) {
        const qv5318::Proof marker = qv5318::NewMarker(previous, everything);
        ASSERT_EQ(marker.values.size(), qv5318::kMarkerValues);
        ASSERT_NE(marker.values[0], 200);
        ASSERT_GE(marker.values[0], qv5318::kFirstCheckValue);
    }
}

// A fetch's reply at 1200 baud: once its first bytes have come, the rest takes the wire time of
// the longest reply the fetch may get, far longer than the reply timeout. The instrument sends
// at the line's rate from the moment the reply begins; a read returns the whole line when its
// deadline lies past the moment the last byte would arrive, else what would have come by then.
class SlowLine final : public qv5318::Transport {
public:
    static constexpr int kBaud = 19200;
    explicit SlowLine(std::string readings) : m_readings(std::move(readings)) {}

    qv5318::IoResult Write(std::string_view bytes, qv5318::Deadline) override {
        const std::string line(bytes.substr(0, bytes.size() - 1));
        const bool fetch = line.find("FETC?") != std::string::npos;
        m_answer = driver_test::MarkerValue(line) ? CheckAnswer(line)
                                                  : ReplyTo(line, fetch ? m_readings : "1");
        m_answer.pop_back(); // the LF
        m_slow = fetch;
        m_begunAt.reset();
        return {};
    }
    qv5318::IoResult ReadLine(std::string& line, qv5318::Deadline deadline) override {
        if (m_answer.empty()) {
            return qv5318::IoResult{qv5318::IoError::Timeout, 0, {}};
        }
        if (m_slow) {
            // The reply's bytes arrive at the line's rate from its first read on: a read waits
            // until its deadline and gives what has come by then, or the whole line once its
            // last byte is in.
            if (!m_begunAt) {
                m_begunAt = Clock::now();
            }
            const Clock::time_point whole =
                *m_begunAt +
                std::chrono::milliseconds(qv5318::WireTimeMs(m_answer.size() + 1, kBaud));
            std::this_thread::sleep_until(deadline.IsNever() ? whole
                                                             : std::min(deadline.When(), whole));
            const Clock::time_point now = Clock::now();
            if (now < whole) {
                ++m_cutShort;
                const auto elapsedMs =
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_begunAt).count();
                const auto arrived = static_cast<std::size_t>(elapsedMs) * kBaud / 10'000;
                return qv5318::IoResult{qv5318::IoError::Timeout, 0,
                                        m_answer.substr(0, std::min(arrived, m_answer.size()))};
            }
        }
        line = std::exchange(m_answer, std::string());
        return {};
    }
    void DiscardInput() override {}
    void Interrupt() override {}
    std::string Name() const override { return "slow-line"; }
    int Baud() const override { return kBaud; }

    int CutShort() const { return m_cutShort; }

private:
    std::string m_readings;
    std::string m_answer;
    bool m_slow = false;
    std::optional<Clock::time_point> m_begunAt;
    int m_cutShort = 0;
};

TEST(WireTime, ABegunReplyMayTakeTheWireTimeOfItsLongestLength) {
    // 100 readings: about 1500 bytes, 0.78 s at 19200 baud, against a 150 ms reply timeout.
    std::string readings;
    for (int i = 0; i < 100; ++i) {
        readings += (i == 0 ? "" : ",") + std::string("+2.3450000E+01");
    }
    auto line = std::make_unique<SlowLine>(readings);
    SlowLine& slow = *line;
    qv5318::ScpiClient client(std::move(line), 150);
    qv5318::AwaitLimits limits;
    limits.maximumTimeMs = 100;
    limits.replyBytes = readings.size() + 64;
    const qv5318::AwaitedReply reply = client.AwaitedQuery("FETC?", limits);
    EXPECT_EQ(reply.status, VI_SUCCESS) << reply.detail;
    EXPECT_EQ(reply.reply, readings);
    EXPECT_GE(slow.CutShort(), 1) << "the first wait was the maximum time's, not the wire time's";
}

// A fetch's reply that stops after its first bytes and sends nothing more.
class StallingLine final : public qv5318::Transport {
public:
    qv5318::IoResult Write(std::string_view bytes, qv5318::Deadline) override {
        const std::string line(bytes.substr(0, bytes.size() - 1));
        m_fetch = line.find("FETC?") != std::string::npos;
        m_answer = driver_test::MarkerValue(line) ? CheckAnswer(line) : ReplyTo(line, "1");
        return {};
    }
    qv5318::IoResult ReadLine(std::string& line, qv5318::Deadline deadline) override {
        if (m_fetch) {
            // The reply's head is in; the rest never comes: each read waits out its deadline.
            if (!deadline.IsNever()) {
                std::this_thread::sleep_until(deadline.When());
            }
            return qv5318::IoResult{qv5318::IoError::Timeout, 0, "+2.3450000E+01,+2.34"};
        }
        if (m_answer.empty()) {
            return qv5318::IoResult{qv5318::IoError::Timeout, 0, {}};
        }
        line = std::exchange(m_answer, std::string());
        line.pop_back(); // the LF
        return {};
    }
    void DiscardInput() override {}
    void Interrupt() override {}
    std::string Name() const override { return "stalling-line"; }
    int Baud() const override { return 19200; }

private:
    std::string m_answer;
    bool m_fetch = false;
};

TEST(WireTime, AStalledReplyEndsAReplyTimeoutAfterItsLastByteNotAtItsLongestLength) {
    // The fetch may get 64 KiB (34 s at 19200 baud); its first bytes came, then nothing. A reply
    // timeout (150 ms) after them the read ends: well within ten reply timeouts, whatever the
    // host's load.
    qv5318::ScpiClient client(std::make_unique<StallingLine>(), 150);
    qv5318::AwaitLimits limits;
    limits.maximumTimeMs = 60000;
    limits.replyBytes = 64 * 1024;
    const auto start = Clock::now();
    const qv5318::AwaitedReply reply = client.AwaitedQuery("FETC?", limits);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(reply.status, VI_ERROR_TMO) << reply.detail;
    EXPECT_GE(waited, 150);
    EXPECT_LT(waited, 1500) << "the stall was found late";
    EXPECT_NE(reply.detail.find("stopped after"), std::string::npos) << reply.detail;
}

} // namespace
