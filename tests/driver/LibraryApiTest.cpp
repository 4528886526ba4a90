// The C interface of libQV5318_32.so as a program sees it: bad handles and pointers, a
// simulated session, Pyrova's scan over a pty, and the messages of a failed open.
#include "PtyPeer.h"
#include "PyrovaSequence.h"

#include <QV5318.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using driver_test::PtyPeer;

constexpr const char* kPyrovaOptions = "Simulate=0,RangeCheck=1,QueryInstrStatus=1,Cache=1";

std::string Message(ViSession session, ViStatus status) {
    char text[QV5318_ERROR_MESSAGE_SIZE];
    std::memset(text, 'X', sizeof text);
    QV5318_error_message(session, status, text);
    EXPECT_NE(std::memchr(text, '\0', sizeof text), nullptr);
    return std::string(text, strnlen(text, sizeof text));
}

// Points serial port n at a device for one test.
class PortVariable {
public:
    PortVariable(int port, const std::string& value)
        : m_name("QV5318_ASRL" + std::to_string(port)) {
        ::setenv(m_name.c_str(), value.c_str(), 1);
    }
    ~PortVariable() { ::unsetenv(m_name.c_str()); }

private:
    std::string m_name;
};

struct HandleCall {
    const char* name;
    std::function<ViStatus(ViSession)> call;
};

TEST(LibraryApi, EveryOperationRejectsAnInvalidHandle) {
    double readings[4];
    ViInt32 count = 7;
    // Every operation of QV5318.h that takes a session and returns a status, but
    // QV5318_error_message, which takes VI_NULL for the calling thread; driver.Interface holds
    // this list to the header.
    const HandleCall calls[] = {
        {"QV5318_SetAttributeViInt32",
         [](ViSession s) {
             return QV5318_SetAttributeViInt32(s, nullptr, QV5318_ATTR_AUTO_ZERO, 2);
         }},
        {"QV5318_SetAttributeViBoolean",
         [](ViSession s) {
             return QV5318_SetAttributeViBoolean(s, "", QV5318_ATTR_DISPLAY_ENABLED, 1);
         }},
        {"QV5318_ConfigureMeasurement",
         [](ViSession s) { return QV5318_ConfigureMeasurement(s, 108, -1.0, 0.0001); }},
        {"QV5318_ConfigureTransducerType",
         [](ViSession s) { return QV5318_ConfigureTransducerType(s, 1); }},
        {"QV5318_ConfigureThermocouple",
         [](ViSession s) { return QV5318_ConfigureThermocouple(s, 7, 1); }},
        {"QV5318_ConfigureApertureTimeInfo",
         [](ViSession s) { return QV5318_ConfigureApertureTimeInfo(s, -2.0, 1); }},
        {"QV5318_ConfigureFilter",
         [](ViSession s) { return QV5318_ConfigureFilter(s, 2, 10, 0.1, 1); }},
        {"QV5318_ConfigureTrigger", [](ViSession s) { return QV5318_ConfigureTrigger(s, 1, 0.1); }},
        {"QV5318_ConfigureMultiPoint",
         [](ViSession s) { return QV5318_ConfigureMultiPoint(s, 1, 10, 1, 0.0); }},
        {"QV5318_Initiate", [](ViSession s) { return QV5318_Initiate(s); }},
        {"QV5318_FetchMultiPoint",
         [&](ViSession s) { return QV5318_FetchMultiPoint(s, 0, 4, readings, &count); }},
        {"QV5318_close", [](ViSession s) { return QV5318_close(s); }},
    };
    for (const ViSession handle : {ViSession{VI_NULL}, ViSession{0xDEADBEEF}}) {
        for (const auto& c : calls) {
            EXPECT_EQ(c.call(handle), VI_ERROR_INV_OBJECT) << c.name << " on " << handle;
        }
        EXPECT_EQ(count, 0); // the count is cleared even when the session is bad
        EXPECT_NE(Message(VI_NULL, VI_ERROR_INV_OBJECT).find("is not open"), std::string::npos);
        // A VI_NULL from ChannelList keeps its reason under the documented status.
        EXPECT_EQ(QV5318_ChannelList(handle, "101:110"), ViSession{VI_NULL});
        const std::string reason = Message(VI_NULL, IVI_ERROR_UNKNOWN_CHANNEL_NAME);
        EXPECT_EQ(reason.rfind("QV5318: No session is open.", 0), 0u) << reason;
        EXPECT_NE(reason.find("is not open"), std::string::npos) << reason;
        EXPECT_NE(reason.find("QV5318_ChannelList returned VI_NULL."), std::string::npos) << reason;
    }
}

TEST(LibraryApi, NullPointersGiveAStatusNotACrash) {
    EXPECT_EQ(QV5318_InitWithOptions("ASRL1::INSTR", 1, 1, "Simulate=1", nullptr),
              IVI_ERROR_NULL_POINTER);
    ViSession session = 99;
    EXPECT_EQ(QV5318_InitWithOptions(nullptr, 1, 1, "Simulate=1", &session),
              IVI_ERROR_NULL_POINTER);
    EXPECT_EQ(session, ViSession{VI_NULL});
    EXPECT_EQ(QV5318_error_message(VI_NULL, VI_SUCCESS, nullptr), IVI_ERROR_NULL_POINTER);

    // A null option string means all defaults: a real port, here one that does not exist.
    PortVariable port(41, "/dev/qv5318-missing");
    EXPECT_EQ(QV5318_InitWithOptions("ASRL41::INSTR", 1, 1, nullptr, &session),
              VI_ERROR_RSRC_NFOUND);

    ASSERT_EQ(QV5318_InitWithOptions("ASRL1::INSTR", 1, 1, "Simulate=1", &session), VI_SUCCESS);
    double readings[4];
    ViInt32 count = 3;
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 0, 4, nullptr, &count), IVI_ERROR_NULL_POINTER);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(QV5318_FetchMultiPoint(session, 0, 4, readings, nullptr), IVI_ERROR_NULL_POINTER);
    EXPECT_EQ(QV5318_ChannelList(session, nullptr), ViSession{VI_NULL});
    EXPECT_EQ(QV5318_SetAttributeViInt32(session, nullptr, QV5318_ATTR_AUTO_ZERO, 2), VI_SUCCESS);
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    EXPECT_EQ(QV5318_close(session), VI_ERROR_INV_OBJECT);
}

TEST(LibraryApi, ASimulatedSessionRunsPyrovasScanWithoutTouchingThePort) {
    // Were the port opened, this device would not be found.
    PortVariable port(1, "/dev/qv5318-missing");
    ViSession session = VI_NULL;
    ASSERT_EQ(QV5318_InitWithOptions("ASRL1::INSTR", VI_TRUE, VI_TRUE, "Simulate=1", &session),
              VI_SUCCESS)
        << Message(VI_NULL, VI_ERROR_RSRC_NFOUND);
    ASSERT_NE(session, ViSession{VI_NULL});
    for (const ViStatus status : scan_sequence::ConfigureScan(session)) {
        EXPECT_EQ(status, VI_SUCCESS) << Message(session, status);
    }
    const auto [status, readings] = driver_test::StartScan(session);
    EXPECT_EQ(status, VI_SUCCESS) << Message(session, status);
    ASSERT_EQ(readings.size(), 10u);
    for (const double reading : readings) {
        EXPECT_GT(reading, 15.0);
        EXPECT_LT(reading, 35.0);
    }
    // Still range-checked.
    EXPECT_EQ(QV5318_ConfigureFilter(QV5318_ChannelList(session, "101:110"), 2, 0, 0.1, 1),
              IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
}

TEST(LibraryApi, PyrovasScanOverASerialLineSendsTheGoldenLines) {
    PtyPeer instrument(driver_test::InstrumentHandler(driver_test::TenReadings()));
    PortVariable port(42, instrument.UniquePath());
    ViSession session = VI_NULL;
    ASSERT_EQ(QV5318_InitWithOptions("asrl42::instr", VI_TRUE, VI_TRUE, kPyrovaOptions, &session),
              VI_SUCCESS)
        << Message(VI_NULL, IVI_ERROR_ID_QUERY_FAILED);
    for (const ViStatus status : scan_sequence::ConfigureScan(session)) {
        EXPECT_EQ(status, VI_SUCCESS) << Message(session, status);
    }
    const auto [status, readings] = driver_test::StartScan(session);
    EXPECT_EQ(status, VI_SUCCESS) << Message(session, status);
    ASSERT_EQ(readings.size(), 10u);
    EXPECT_DOUBLE_EQ(readings[3], 23.43);
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    EXPECT_TRUE(protocol_doc::SameLines(driver_test::PyrovaGoldenLines(), instrument.Lines()))
        << testing::PrintToString(instrument.Lines());
}

struct FailedOpen {
    const char* name;
    PtyPeer::Handler handler; // the instrument on the line
    const char* options;
    ViStatus status;
    std::vector<const char*> inMessage;
};

class OpeningFails : public testing::TestWithParam<FailedOpen> {};

TEST_P(OpeningFails, WithAMessageThatSaysWhatHappened) {
    PtyPeer instrument(GetParam().handler);
    PortVariable port(43, instrument.UniquePath());
    ViSession session = 0x1234;
    const ViStatus status =
        QV5318_InitWithOptions("ASRL43::INSTR", VI_TRUE, VI_TRUE, GetParam().options, &session);
    ASSERT_EQ(status, GetParam().status);
    EXPECT_EQ(session, ViSession{VI_NULL});
    const std::string message = Message(VI_NULL, status);
    EXPECT_EQ(message.rfind("QV5318: ", 0), 0u);
    for (const char* part : GetParam().inMessage) {
        EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpeningFails,
    testing::Values(
        FailedOpen{"silent",
                   {},
                   "DriverSetup=Timeout=200",
                   VI_ERROR_TMO,
                   {"QV5318: The instrument did not answer. Check that it is on and connected",
                    "No reply", "\"*IDN?\""}},
        FailedOpen{"hang_up",
                   [](PtyPeer& p, const std::string&) { p.HangUp(); },
                   "",
                   VI_ERROR_CONN_LOST,
                   {"hung up", "\"*IDN?\""}},
        FailedOpen{"garbled",
                   [](PtyPeer& p, const std::string&) { p.Send("\x15\x80garbage\n"); },
                   "",
                   IVI_ERROR_ID_QUERY_FAILED,
                   {"QV5318: The instrument's answer was garbled. Set the port to the "
                    "instrument's baud rate",
                    "It ran at 9600 baud", "garbage"}},
        FailedOpen{"cr_line_end",
                   [](PtyPeer& p, const std::string&) { p.Send("QVLABS,QV5318,1,1\r"); },
                   "DriverSetup=Timeout=200",
                   VI_ERROR_TMO,
                   {"QV5318: The instrument ends its lines with CR alone. Set its line end to LF.",
                    "\"*IDN?\"", "\\x0D"}},
        FailedOpen{"reset_unconfirmed",
                   [](PtyPeer& p, const std::string& line) {
                       // A reset answered with nothing but the check value.
                       p.Send(driver_test::ReplyTo(line, driver_test::CommandOf(line) == "*IDN?"
                                                             ? "QVLABS,QV5318,1,1"
                                                             : ""));
                   },
                   "",
                   IVI_ERROR_RESET_FAILED,
                   {"QV5318: The instrument did not confirm its reset.", "*RST"}}),
    [](const auto& test) { return std::string(test.param.name); });

// A port's own reply timeout (timeout= in its value) is the session's, unless the option string
// gives one: each open below waits on a silent instrument for the timeout that should hold.
TEST(LibraryApi, APortsOwnReplyTimeoutHoldsUnlessTheOptionsGiveOne) {
    struct Case {
        const char* portTimeout;
        const char* options;
        double atLeastMs, belowMs;
    };
    for (const Case& c :
         {Case{"300", "QueryInstrStatus=1", 300.0, 1900.0},
          Case{"3000", "QueryInstrStatus=1", 3000.0, 6000.0},
          Case{"3000", "QueryInstrStatus=1,DriverSetup=Timeout=300", 300.0, 1900.0}}) {
        driver_test::PtyPeer silent;
        PortVariable port(45, silent.UniquePath() + ",115200,timeout=" + c.portTimeout);
        ViSession session = VI_NULL;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(QV5318_InitWithOptions("ASRL45::INSTR", VI_TRUE, VI_FALSE, c.options, &session),
                  VI_ERROR_TMO)
            << c.options;
        const double waited =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_GE(waited, c.atLeastMs) << c.portTimeout << " " << c.options;
        EXPECT_LT(waited, c.belowMs) << c.portTimeout << " " << c.options;
    }
}

TEST(LibraryApi, OpeningAMissingOrBusyPortSaysWhichDevice) {
    {
        PortVariable port(44, "/dev/qv5318-missing");
        ViSession session = VI_NULL;
        ASSERT_EQ(QV5318_InitWithOptions("ASRL44::INSTR", 1, 1, kPyrovaOptions, &session),
                  VI_ERROR_RSRC_NFOUND);
        const std::string message = Message(session, VI_ERROR_RSRC_NFOUND);
        EXPECT_EQ(message,
                  "QV5318: The serial port was not found. Plug in the instrument, or set the "
                  "port (qv5318-ports set). /dev/qv5318-missing does not exist. "
                  "(QV5318_ASRL44)");
    }
    PtyPeer instrument(driver_test::InstrumentHandler());
    PortVariable port(44, instrument.UniquePath());
    ViSession first = VI_NULL;
    ASSERT_EQ(QV5318_InitWithOptions("ASRL44::INSTR", 1, 1, kPyrovaOptions, &first), VI_SUCCESS);
    ViSession second = VI_NULL;
    ASSERT_EQ(QV5318_InitWithOptions("ASRL44::INSTR", 1, 1, kPyrovaOptions, &second),
              VI_ERROR_RSRC_BUSY);
    EXPECT_EQ(Message(second, VI_ERROR_RSRC_BUSY),
              "QV5318: The serial port is in use. Close what holds it, then open the session "
              "again. " +
                  instrument.UniquePath() + " is in use by another session or program. " +
                  "(QV5318_ASRL44)");
    EXPECT_EQ(QV5318_close(first), VI_SUCCESS);
    ASSERT_EQ(QV5318_InitWithOptions("ASRL44::INSTR", 1, 1, kPyrovaOptions, &second), VI_SUCCESS);
    EXPECT_EQ(QV5318_close(second), VI_SUCCESS);

    PortVariable badRate(45, instrument.UniquePath() + ",12345");
    EXPECT_EQ(QV5318_InitWithOptions("ASRL45::INSTR", 1, 1, kPyrovaOptions, &second),
              VI_ERROR_INV_RSRC_NAME);
    EXPECT_NE(Message(VI_NULL, VI_ERROR_INV_RSRC_NAME).find("QV5318_ASRL45"), std::string::npos);
}

TEST(LibraryApi, CloseWakesAFetchThatWaitsWithoutLimit) {
    PtyPeer instrument([](PtyPeer& p, const std::string& line) {
        if (line != "FETC?") {
            p.Send("0,\"No error\"\n"); // the scan never ends: FETC? gets no reply
        }
    });
    PortVariable port(46, instrument.UniquePath());
    ViSession session = VI_NULL;
    ASSERT_EQ(QV5318_InitWithOptions("ASRL46::INSTR", VI_FALSE, VI_FALSE, "", &session),
              VI_SUCCESS);
    ViStatus fetched = VI_SUCCESS;
    std::thread fetcher([&] {
        double readings[10];
        ViInt32 count = 0;
        fetched =
            QV5318_FetchMultiPoint(session, QV5318_VAL_MAX_TIME_INFINITE, 10, readings, &count);
    });
    ASSERT_TRUE(instrument.WaitForLines(1));
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);
    fetcher.join();
    EXPECT_EQ(fetched, VI_ERROR_INV_OBJECT);
}

} // namespace
