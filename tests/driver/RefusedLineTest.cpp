// A line the instrument gives no reply, and what the driver makes of it: an instrument that
// discards the rest of a line after an error never reads back the line's check values. The call
// whose line it refused gets the instrument's error, within two reply timeouts; a byte damaged
// on the way (refused once, the resend answered) costs nothing; and the next call is not blamed.
// Also: the error field alone in place of a reply, and a fetch refused while older errors wait
// in the queue.
#include "OpenSession.h"
#include "Options.h"
#include "PeerTransport.h"
#include "PortMemory.h"
#include "PtyPeer.h"
#include "SerialTransport.h"

#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

using driver_test::CheckAnswer;
using driver_test::PtyPeer;
using Clock = std::chrono::steady_clock;

std::unique_ptr<qv5318::SerialTransport> OpenOn(const PtyPeer& peer) {
    return driver_test::OpenSerialOn(peer, 115200);
}

// What the instrument answers when asked for the settings of its scan: one reading at once.
const std::map<std::string, std::string> kScanSettings{
    {"TRIG:SOUR?", "IMM"},   {"TRIG:DEL:AUTO?", "0"}, {"TRIG:DEL?", "0"},
    {"ROUT:CHAN:DEL?", "0"}, {"TRIG:COUN?", "1"},     {"SAMP:COUN?", "1"},
    {"SAMP:SOUR?", "IMM"},   {"SAMP:TIM?", "1"},      {"ROUT:SCAN?", "(@101)"}};

// An IEEE 488.2 instrument that discards the rest of a line after a command error. A command
// whose header starts with `refused` is an undefined header (-113) for its first `refusals`
// lines (a count as large as wanted: a card without the header; one: a byte damaged on the way).
// FETC? answers `readings`, or with `errorReplies` its error field alone while `refusedFetch`.
struct AbortingInstrument {
    std::string refused;
    int refusals = 0;
    std::deque<std::string> queue; // errors already waiting
    bool refusedFetch = false;
    bool errorReplies = false;
    std::string laterError; // the error of the second and later refusals, if not -113

    std::mutex mutex;
    bool firstRefused = true;
    int eventStatus = 0;
    std::string enable = "0";

    void Push(const std::string& error, int bit) {
        queue.push_back(queue.size() < 20 ? error : "-350,\"Queue overflow\"");
        if (queue.size() > 20) {
            queue.pop_back();
            queue.back() = "-350,\"Queue overflow\"";
        }
        eventStatus |= bit;
    }

    void Handle(PtyPeer& peer, const std::string& line) {
        std::lock_guard lock(mutex);
        std::string reply;
        bool answered = false;
        bool refusedLine =
            !refused.empty() && line.find(refused) != std::string::npos && refusals > 0;
        if (refusedLine) {
            --refusals;
        }
        std::size_t start = 0;
        while (start <= line.size()) {
            const std::size_t end = std::min(line.find(';', start), line.size());
            std::string command = line.substr(start, end - start);
            start = end + 1;
            if (command.starts_with(":")) {
                command.erase(0, 1);
            }
            if (refusedLine && command.starts_with(refused)) {
                Push(laterError.empty() || std::exchange(firstRefused, false)
                         ? "-113,\"Undefined header\""
                         : laterError,
                     32);
                break; // the rest of the line is discarded
            }
            std::string field;
            if (command == "*IDN?") {
                field = "QVLABS,QV5318,MY00001,1.0";
            } else if (command == "*OPC?") {
                field = "1";
            } else if (command == "*ESR?") {
                field = std::to_string(std::exchange(eventStatus, 0));
            } else if (command == "*ESE?") {
                field = enable;
            } else if (command.starts_with("*ESE ")) {
                enable = command.substr(5);
                continue;
            } else if (command == "*CLS") {
                queue.clear();
                eventStatus = 0;
                continue;
            } else if (command == "SYST:ERR?") {
                field = queue.empty() ? "0,\"No error\"" : queue.front();
                if (!queue.empty()) {
                    queue.pop_front();
                }
            } else if (const auto setting = kScanSettings.find(command);
                       setting != kScanSettings.end()) {
                field = setting->second;
            } else if (command == "FETC?") {
                if (refusedFetch) {
                    Push("-230,\"Data corrupt or stale\"", 16);
                    if (errorReplies) {
                        peer.Send("-230,\"Data corrupt or stale\"\n");
                        return;
                    }
                } else {
                    field = "+2.3000000E+01";
                }
            } else {
                continue;
            }
            reply += (answered ? ";" : "") + field;
            answered = true;
        }
        if (answered) {
            peer.Send(reply + "\n");
        }
    }
};

struct Opened {
    PtyPeer peer;
    ViSession session = VI_NULL;

    Opened(AbortingInstrument& instrument, const char* options)
        : peer([&instrument](PtyPeer& p, const std::string& line) { instrument.Handle(p, line); }) {
        const auto parsed = qv5318::ParseOptions(options);
        EXPECT_EQ(qv5318::OpenSession(OpenOn(peer), parsed.options, true, true, &session),
                  VI_SUCCESS);
    }
    ~Opened() { QV5318_close(session); }

    std::string Message(ViStatus status) const {
        char text[QV5318_ERROR_MESSAGE_SIZE];
        QV5318_error_message(session, status, text);
        return text;
    }
};

constexpr const char* kTimeout300 = "QueryInstrStatus=1,DriverSetup=Timeout=300";

TEST(RefusedLine, IsTheCallsOwnInstrumentErrorAndTheNextCallIsNotBlamed) {
    struct Case {
        int refusals;      // lines refused before the header is taken
        const char* later; // the resend's error, if not the first one's
        ViStatus expected; // the channel delay's status
    };
    // Refused for another reason the second time: no refusal proven, the line's timeout stands.
    for (const Case c : {Case{1000, "", IVI_ERROR_INSTRUMENT_STATUS}, Case{1, "", VI_SUCCESS},
                         Case{2, "-102,\"Syntax error\"", VI_ERROR_TMO}}) {
        AbortingInstrument instrument;
        instrument.refused = "ROUT:CHAN:DEL";
        instrument.refusals = c.refusals;
        instrument.laterError = c.later;
        Opened opened(instrument, kTimeout300);
        const auto start = Clock::now();
        const ViStatus delay =
            QV5318_SetAttributeViInt32(opened.session, "", QV5318_ATTR_CHANNEL_DELAY_MS, 10);
        const auto took = Clock::now() - start;
        EXPECT_EQ(delay, c.expected) << opened.Message(delay);
        // Two reply timeouts of 300 ms and a few exchanges; far from the ten it is allowed.
        EXPECT_LT(took, std::chrono::seconds(3));
        if (c.expected == IVI_ERROR_INSTRUMENT_STATUS) {
            const std::string message = opened.Message(delay);
            EXPECT_NE(message.find("-113,\"Undefined header\" for \"ROUT:CHAN:DEL"),
                      std::string::npos)
                << message;
            EXPECT_EQ(message.find("Timeout"), std::string::npos) << message;
            EXPECT_EQ(message.find("did not answer"), std::string::npos) << message;
        }
        const ViStatus next = QV5318_SetAttributeViInt32(opened.session, "", QV5318_ATTR_AUTO_ZERO,
                                                         QV5318_VAL_AUTO_ZERO_OFF);
        EXPECT_EQ(next, VI_SUCCESS) << opened.Message(next);
    }
}

TEST(RefusedFetch, ALineRefusedOnceIsSentAgainWithAReplyTimeoutOfItsOwnAndAnswered) {
    // A byte damaged on the way: the instrument refuses the fetch's line once and answers it
    // sent again. The scan has long ended by then, so the resend waits a reply timeout from
    // when it goes out, not what was left of the scan's wait.
    AbortingInstrument instrument;
    instrument.refused = "FETC?";
    instrument.refusals = 1;
    Opened opened(instrument, kTimeout300);
    ASSERT_EQ(QV5318_Initiate(opened.session), VI_SUCCESS);
    ViReal64 readings[4];
    ViInt32 count = -1;
    const ViStatus fetched = QV5318_FetchMultiPoint(opened.session, 5000, 4, readings, &count);
    EXPECT_EQ(fetched, VI_SUCCESS) << opened.Message(fetched);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(readings[0], 23.0);
}

TEST(RefusedFetch, IsTheInstrumentsOwnErrorWhetherInPlaceOrQueuedWithOlderOnes) {
    struct Case {
        const char* options;
        bool errorReplies;
        std::size_t waiting; // errors of earlier lines already in the queue
        const char* names;   // what the message must say
    };
    const Case cases[] = {
        {"QueryInstrStatus=1", true, 0, "-230,\"Data corrupt or stale\" for \"FETC?"},
        {"QueryInstrStatus=0", true, 0, "-230,\"Data corrupt or stale\" for \"FETC?"},
        {"QueryInstrStatus=1", false, 0, "-230,\"Data corrupt or stale\" for \"FETC?"},
        {"QueryInstrStatus=0", false, 2,
         "-230,\"Data corrupt or stale\" for \"FETC?\". 2 older error(s) were waiting in its "
         "queue, the oldest -222,\"Data out of range\"."},
        {"QueryInstrStatus=0", false, 20,
         "error queue was full, so the error of \"FETC?\" was lost"},
    };
    for (const Case& c : cases) {
        AbortingInstrument instrument;
        instrument.refusedFetch = true;
        instrument.errorReplies = c.errorReplies;
        Opened opened(instrument, c.options);
        {
            std::lock_guard lock(instrument.mutex);
            for (std::size_t i = 0; i < c.waiting; ++i) {
                instrument.Push(
                    i == 0 ? "-222,\"Data out of range\"" : "-221,\"Settings conflict\"", 16);
            }
        }
        ASSERT_EQ(QV5318_Initiate(opened.session), VI_SUCCESS) << c.options;
        ViReal64 readings[4];
        ViInt32 count = -1;
        const ViStatus fetched = QV5318_FetchMultiPoint(opened.session, 5000, 4, readings, &count);
        EXPECT_EQ(fetched, IVI_ERROR_INSTRUMENT_STATUS) << c.options << opened.Message(fetched);
        const std::string message = opened.Message(fetched);
        EXPECT_NE(message.find(c.names), std::string::npos) << message;
        // Nothing of it is left for the next call to be blamed for (with the status query on,
        // the next line's *ESR? would find it).
        const ViStatus next = QV5318_Initiate(opened.session);
        EXPECT_EQ(next, VI_SUCCESS) << c.options << opened.Message(next);
    }
}

} // namespace
