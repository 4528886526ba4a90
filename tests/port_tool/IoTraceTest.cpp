// The I/O trace on its own: entry format against the simulator's transcript, the order of lines
// and events around a link, and a trace file that cannot be written.
#include "IoTrace.h"

#include "TempFolder.h"
#include "Transcript.h"

#include <cerrno>
#include <deque>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace qv5318;
using port_tool_test::Lines;
using port_tool_test::ReadText;
using port_tool_test::TempFolder;

// A link that hands out prepared read results in order and records what is written.
class FakeLink final : public Transport {
public:
    struct Reply {
        IoResult result;
        std::string line;
    };
    std::deque<Reply> replies;
    IoResult writeResult;
    std::vector<std::string> written;

    IoResult Write(std::string_view bytes, Deadline) override {
        written.emplace_back(bytes);
        return writeResult;
    }
    IoResult ReadLine(std::string& line, Deadline) override {
        if (replies.empty()) {
            return IoResult{IoError::Timeout, 0, ""};
        }
        Reply reply = std::move(replies.front());
        replies.pop_front();
        line = reply.line;
        return reply.result;
    }
    void DiscardInput() override {}
    void Interrupt() override {}
    std::string Name() const override { return "fake"; }
    int Baud() const override { return 9600; }
};

// What follows the timestamp, the session and the device.
std::string Body(const std::string& line) {
    std::size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        at = line.find(' ', at) + 1;
    }
    return line.substr(at);
}

struct Recorded {
    std::vector<std::string> messages;
    TraceWarnings warnings{[this](const std::string& m) { messages.push_back(m); }};
};

TEST(TraceEntries, TimestampSessionDeviceThenTheSimulatorsTranscriptLine) {
    const auto when = std::chrono::system_clock::time_point(
        std::chrono::microseconds(1700000000123456LL)); // 2023-11-14T22:13:20.123456Z
    EXPECT_EQ(TraceEntry(when, 0x10001, "/dev/pts/4", "> ", "*IDN?\n"),
              "2023-11-14T22:13:20.123456Z 0x00010001 /dev/pts/4 > *IDN?\n");
    EXPECT_EQ(TraceEntry(when, VI_NULL, "/dev/ttyUSB0", "# ", "timeout"),
              "2023-11-14T22:13:20.123456Z - /dev/ttyUSB0 # timeout\n");
    EXPECT_EQ(TraceEntry(std::chrono::system_clock::time_point(std::chrono::seconds(86400)),
                         0xFFFFFFFF, "d", "# ", "x"),
              "1970-01-02T00:00:00.000000Z 0xFFFFFFFF d # x\n");
    // A device name with a blank or a control byte cannot split the entry's fields.
    EXPECT_EQ(Body(TraceEntry(when, 1, "/tmp/a b\n", "> ", "x")), "> x\n");
    // Every byte escapes as the simulator's transcript escapes it, so the two read alike.
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        everyByte += static_cast<char>(byte);
    }
    for (const std::string& text : {everyByte, std::string("a\\b\r\n"), std::string("\n")}) {
        EXPECT_EQ(Body(TraceEntry(when, 1, "d", "< ", text)), qvsim::TranscriptLine("< ", text));
    }
}

class TracedLink : public testing::Test {
protected:
    std::unique_ptr<TracingTransport> Open(const std::string& tracePath) {
        auto inner = std::make_unique<FakeLink>();
        fake = inner.get();
        return std::make_unique<TracingTransport>(
            std::move(inner),
            IoTrace::Open(tracePath, "QV5318_TRACE", "/dev/pts/7", recorded.warnings));
    }
    static Deadline Soon() { return Deadline::After(std::chrono::milliseconds(100)); }

    TempFolder folder;
    std::string path = (folder.Path() / "io.trace").string();
    FakeLink* fake = nullptr;
    Recorded recorded;
};

TEST_F(TracedLink, EveryLineFaultAndEventInOrder) {
    folder.Write("io.trace", "earlier run\n");
    {
        auto link = Open(path);
        EXPECT_TRUE(IsTraced(*link));
        fake->replies.push_back({IoResult{}, "QVLABS,QV5318,SIM005318,1.0.0"});
        fake->replies.push_back({IoResult{IoError::Timeout, 0, "12,3"}, ""});
        fake->replies.push_back({IoResult{IoError::HangUp, 0, ""}, ""});
        std::string line;
        ASSERT_TRUE(link->Write("*IDN?\n", Soon()).Ok());
        ASSERT_TRUE(link->ReadLine(line, Soon()).Ok());
        EXPECT_EQ(line, "QVLABS,QV5318,SIM005318,1.0.0");
        link->Trace().SetSession(0x10002);
        ASSERT_TRUE(link->Write("FETC?\n", Soon()).Ok());
        EXPECT_EQ(link->ReadLine(line, Soon()).error, IoError::Timeout);
        TraceEvent(*link, "late reply dropped");
        fake->writeResult = IoResult{IoError::System, EIO, ""};
        EXPECT_EQ(link->Write("INIT\n", Soon()).error, IoError::System);
        EXPECT_EQ(link->ReadLine(line, Soon()).error, IoError::HangUp);
        // The calls reached the link unchanged.
        EXPECT_EQ(fake->written, (std::vector<std::string>{"*IDN?\n", "FETC?\n", "INIT\n"}));
    }
    const std::vector<std::string> lines = Lines(ReadText(path));
    ASSERT_EQ(lines.size(), 11u) << ReadText(path);
    EXPECT_EQ(lines[0], "earlier run"); // appended, never truncated
    const std::vector<std::string> bodies = {"# open at 9600 baud",
                                             "> *IDN?",
                                             "< QVLABS,QV5318,SIM005318,1.0.0",
                                             "> FETC?",
                                             "# timeout; received so far: 12,3",
                                             "# late reply dropped",
                                             "> INIT",
                                             "# while sending: device error: Input/output error",
                                             "# hang-up",
                                             "# close"};
    const std::regex entry(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (-|0x00010002) /dev/pts/7 .*)");
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i + 1], entry)) << lines[i + 1];
        EXPECT_EQ(Body(lines[i + 1]), bodies[i]);
    }
    EXPECT_NE(lines[3].find(" - "), std::string::npos) << "before the session exists";
    EXPECT_NE(lines[4].find(" 0x00010002 "), std::string::npos);
    EXPECT_TRUE(recorded.messages.empty());
}

// Events for a link without a trace go nowhere, and cost no more than a type check.
TEST(TraceEvents, AnUntracedLinkTakesThemSilently) {
    FakeLink plain;
    TraceEvent(plain, "resynchronised");
    EXPECT_TRUE(plain.written.empty());
    EXPECT_FALSE(IsTraced(plain));
    EXPECT_EQ(FailureEvent(VI_ERROR_TMO, "No reply."), "fault 0xBFFF0015: No reply.");
    EXPECT_EQ(FailureEvent(IVIDMM_WARN_OVER_RANGE, "x"), "warning 0x3FFA2001: x");
}

// A trace that cannot be opened, or fails while writing, leaves every result as it was, blocks
// nothing and is reported once per file however many sessions use it.
TEST_F(TracedLink, AnUnwritableTraceChangesNothingAndWarnsOnce) {
    // A FIFO nobody reads would block a plain open for ever.
    const std::string fifo = (folder.Path() / "unread.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& bad :
         {(folder.Path() / "missing/io.trace").string(), std::string("/dev/full"), fifo}) {
        recorded.messages.clear();
        for (int session = 0; session < 2; ++session) {
            auto link = Open(bad);
            fake->replies.push_back({IoResult{}, "QVLABS,QV5318,SIM005318,1.0.0"});
            std::string line;
            EXPECT_TRUE(link->Write("*IDN?\n", Soon()).Ok());
            EXPECT_TRUE(link->ReadLine(line, Soon()).Ok());
            EXPECT_EQ(line, "QVLABS,QV5318,SIM005318,1.0.0");
            EXPECT_EQ(link->ReadLine(line, Soon()).error, IoError::Timeout);
            EXPECT_FALSE(link->Trace().Writing());
        }
        ASSERT_EQ(recorded.messages.size(), 1u) << bad;
        EXPECT_EQ(recorded.messages[0].find("QV5318: cannot write the I/O trace " + bad +
                                            " (set by QV5318_TRACE): "),
                  0u)
            << recorded.messages[0];
    }
}

} // namespace
