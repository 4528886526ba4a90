// The serial transport and the SCPI layer over it, against a scripted peer on a pty.
#include "SerialTransport.h"

#include "Messages.h"
#include "PortMemory.h"
#include "PtyPeer.h"
#include "ScpiClient.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using driver_test::PtyPeer;
using namespace std::chrono_literals;
using qv5318::Deadline;
using qv5318::IoError;
using qv5318::ScpiClient;
using qv5318::SerialTransport;

qv5318::PortConfig PortOf(const PtyPeer& peer) {
    qv5318::PortConfig port;
    port.number = 1;
    port.device = peer.DevicePath();
    port.variable = "QV5318_ASRL1";
    port.fromVariable = true;
    return port;
}

std::unique_ptr<SerialTransport> OpenOn(const PtyPeer& peer) {
    // What the driver learned of an earlier test's pty of the same number is not this one's.
    static unsigned forgotten = 0;
    if (peer.Serial() != forgotten) {
        qv5318::PortMemory::Instance().Forget(peer.DevicePath());
        forgotten = peer.Serial();
    }
    auto opened = SerialTransport::Open(PortOf(peer));
    EXPECT_EQ(opened.status, VI_SUCCESS) << opened.detail;
    return std::move(opened.transport);
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

TEST(SerialTransport, TimesOutAtTheDeadlineNotBefore) {
    PtyPeer silent;
    auto transport = OpenOn(silent);
    ASSERT_TRUE(transport);
    ASSERT_TRUE(transport->Write("*IDN?\n", Deadline::After(1s)).Ok());
    std::string line;
    const auto start = std::chrono::steady_clock::now();
    const auto result = transport->ReadLine(line, Deadline::After(200ms));
    const double waited = MsSince(start);
    EXPECT_EQ(result.error, IoError::Timeout);
    EXPECT_GE(waited, 199.0);
    EXPECT_LT(waited, 5000.0); // a guard against a hang, not a speed target
    ASSERT_TRUE(silent.WaitForLines(1));
    EXPECT_EQ(silent.Lines().front(), "*IDN?"); // raw: no CR added, nothing echoed back
}

TEST(SerialTransport, ReportsAHangUpAtOnce) {
    PtyPeer peer([](PtyPeer& p, const std::string&) { p.HangUp(); });
    auto transport = OpenOn(peer);
    ASSERT_TRUE(transport);
    ASSERT_TRUE(transport->Write("*IDN?\n", Deadline::After(1s)).Ok());
    std::string line;
    const auto start = std::chrono::steady_clock::now();
    const auto result = transport->ReadLine(line, Deadline::After(60s));
    EXPECT_EQ(result.error, IoError::HangUp);
    EXPECT_LT(MsSince(start), 10000.0); // well before the 60 s deadline
    // And stays hung up for the next command.
    EXPECT_FALSE(transport->Write("*IDN?\n", Deadline::After(1s)).Ok());
}

TEST(SerialTransport, GivesTheLastBytesBeforeAHangUp) {
    PtyPeer peer([](PtyPeer& p, const std::string&) {
        p.Send("0,\"No");
        // Closing the pty at once would let the kernel drop bytes not yet handed to the
        // client; a line that really breaks mid-reply has delivered what it sent.
        std::this_thread::sleep_for(100ms);
        p.HangUp();
    });
    ScpiClient client(OpenOn(peer), 30000);
    std::string reply;
    const auto outcome = client.Query("TRIG:DEL 0;*ESR?", reply);
    EXPECT_EQ(outcome.status, VI_ERROR_CONN_LOST);
    EXPECT_NE(outcome.detail.find(peer.DevicePath() + " hung up"), std::string::npos)
        << outcome.detail;
    EXPECT_NE(outcome.detail.find("0,\\x22No"), std::string::npos) << outcome.detail;
}

TEST(SerialTransport, SplitsTwoRepliesThatArriveInOneRead) {
    PtyPeer peer([](PtyPeer& p, const std::string&) { p.Send("first\r\nsecond\n"); });
    auto transport = OpenOn(peer);
    ASSERT_TRUE(transport);
    ASSERT_TRUE(transport->Write("Q\n", Deadline::After(1s)).Ok());
    std::string line;
    ASSERT_TRUE(transport->ReadLine(line, Deadline::After(5s)).Ok());
    EXPECT_EQ(line, "first");
    // Already received: no waiting needed.
    ASSERT_TRUE(transport->ReadLine(line, Deadline::After(0ms)).Ok());
    EXPECT_EQ(line, "second");
}

TEST(SerialTransport, ASecondOpenerFindsThePortBusy) {
    PtyPeer peer;
    auto first = OpenOn(peer);
    ASSERT_TRUE(first);
    const auto second = SerialTransport::Open(PortOf(peer));
    EXPECT_EQ(second.status, VI_ERROR_RSRC_BUSY);
    EXPECT_NE(second.detail.find(peer.DevicePath()), std::string::npos) << second.detail;
    EXPECT_NE(second.detail.find("in use"), std::string::npos) << second.detail;
    first.reset();
    EXPECT_EQ(SerialTransport::Open(PortOf(peer)).status, VI_SUCCESS);
}

TEST(SerialTransport, APortAnotherProgramHoldsExclusivelyIsBusyAndStaysItsOwn) {
    PtyPeer peer;
    // Another program that opened the line with TIOCEXCL and no lock. A privileged process may
    // open such a line all the same; the driver must not share it, nor take the hold away.
    const int other = ::open(peer.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
    const auto opened = SerialTransport::Open(PortOf(peer));
    EXPECT_EQ(opened.status, VI_ERROR_RSRC_BUSY);
    EXPECT_NE(opened.detail.find(peer.DevicePath()), std::string::npos) << opened.detail;
    EXPECT_NE(opened.detail.find("in use by another"), std::string::npos) << opened.detail;
    int exclusive = 0;
    ASSERT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    // Released, the line is the driver's again.
    ASSERT_EQ(::ioctl(other, TIOCNXCL), 0);
    ::close(other);
    EXPECT_EQ(SerialTransport::Open(PortOf(peer)).status, VI_SUCCESS);
}

TEST(SerialTransport, NamesAMissingDeviceOrOneThatIsNoSerialLine) {
    qv5318::PortConfig missing;
    missing.number = 1;
    missing.device = "/dev/qv5318-no-such-port";
    missing.variable = "QV5318_ASRL1";
    auto opened = SerialTransport::Open(missing);
    EXPECT_EQ(opened.status, VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(opened.detail.find("/dev/qv5318-no-such-port"), std::string::npos);
    EXPECT_NE(opened.detail.find("does not exist"), std::string::npos) << opened.detail;
    EXPECT_NE(opened.detail.find("QV5318_ASRL1=DEVICE[,BAUD]"), std::string::npos) << opened.detail;

    // A device name from a hostile file or variable reaches the message escaped, and a long
    // one only in part.
    qv5318::PortConfig hostile = missing;
    hostile.device = "/dev/\x1b]0;owned\x07\x1b[2J" + std::string(100000, 'x');
    opened = SerialTransport::Open(hostile);
    EXPECT_EQ(opened.status, VI_ERROR_RSRC_NFOUND);
    EXPECT_TRUE(opened.detail.starts_with("/dev/\\x1B]0;owned\\x07\\x1B[2Jxxx")) << opened.detail;
    EXPECT_LT(opened.detail.size(), 200u);
    for (const char c : opened.detail) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << opened.detail;
    }

    qv5318::PortConfig notSerial = missing;
    notSerial.device = "/dev/null";
    opened = SerialTransport::Open(notSerial);
    EXPECT_EQ(opened.status, VI_ERROR_RSRC_NFOUND);
    EXPECT_TRUE(opened.detail.ends_with("is not a serial device.")) << opened.detail;
    EXPECT_EQ(opened.status, qv5318::WordingOf(qv5318::Cause::NotASerialDevice).status);
}

// Every field of the settings, for comparing two of them.
std::string Settings(const termios& t) {
    std::string text = std::to_string(t.c_iflag) + " " + std::to_string(t.c_oflag) + " " +
                       std::to_string(t.c_cflag) + " " + std::to_string(t.c_lflag) + " " +
                       std::to_string(t.c_line) + " " + std::to_string(cfgetispeed(&t)) + " " +
                       std::to_string(cfgetospeed(&t)) + " cc";
    for (const cc_t c : t.c_cc) {
        text += " " + std::to_string(c);
    }
    return text;
}

// Whatever the line was set to before, closing puts it back, every flag and the speed: the next
// program on the line (a login prompt on a console, a modem) finds it as it left it.
TEST(SerialTransport, PutsTheLineSettingsBackAsItFoundThem) {
    PtyPeer peer;
    const int line = ::open(peer.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line, 0);
    for (const speed_t speed : {B1200, B115200}) {
        termios odd{};
        ASSERT_EQ(::tcgetattr(line, &odd), 0);
        odd.c_iflag = ICRNL | IXON | IXANY | ISTRIP | BRKINT;
        odd.c_oflag = OPOST | ONLCR;
        odd.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CREAD | HUPCL | CRTSCTS;
        odd.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
        odd.c_cc[VMIN] = 5;
        odd.c_cc[VTIME] = 3;
        odd.c_cc[VINTR] = 0x0B;
        cfsetispeed(&odd, speed);
        cfsetospeed(&odd, speed);
        ASSERT_EQ(::tcsetattr(line, TCSANOW, &odd), 0);
        termios before{};
        ASSERT_EQ(::tcgetattr(line, &before), 0);
        {
            auto transport = OpenOn(peer);
            ASSERT_TRUE(transport);
            termios during{};
            ASSERT_EQ(::tcgetattr(line, &during), 0);
            EXPECT_EQ(during.c_lflag & ICANON, 0u) << "raw while open";
            EXPECT_EQ(cfgetospeed(&during), B9600);
            ASSERT_TRUE(transport->Write("*IDN?\n", Deadline::After(1s)).Ok());
        }
        termios after{};
        ASSERT_EQ(::tcgetattr(line, &after), 0);
        EXPECT_EQ(Settings(after), Settings(before)) << "found at " << speed;
    }
    ::close(line);
}

TEST(SerialTransport, DropsWhatAnEarlierClientLeftUnread) {
    PtyPeer peer([](PtyPeer& p, const std::string& line) {
        // A marker only when an earlier test left this pty number out of step.
        const auto marker = driver_test::MarkerValue(line);
        p.Send(marker ? *marker + "\n" : driver_test::ReplyTo(line, "fresh"));
    });
    peer.Send("stale reply\n");
    ScpiClient client(OpenOn(peer), 5000);
    std::string reply;
    ASSERT_TRUE(client.Query("*IDN?", reply).Ok());
    EXPECT_EQ(reply, "fresh");
}

struct LateCase {
    const char* name;
    bool lateReplyBeforeNextCommand; // else it comes just before the marker's reply
};

class ResyncAfterATimeout : public testing::TestWithParam<LateCase> {};

TEST_P(ResyncAfterATimeout, KeepsRepliesInStepWithCommands) {
    const bool early = GetParam().lateReplyBeforeNextCommand;
    PtyPeer peer([early](PtyPeer& p, const std::string& line) {
        if (const auto marker = driver_test::MarkerValue(line)) {
            p.Send((early ? "" : "R1\n") + *marker + "\n");
        } else if (driver_test::CommandOf(line) == "SECOND?") {
            p.Send(driver_test::ReplyTo(line, "R2"));
        }
    });
    ScpiClient client(OpenOn(peer), 100);
    std::string reply;
    const auto first = client.Query("FIRST?", reply);
    ASSERT_EQ(first.status, VI_ERROR_TMO);
    EXPECT_NE(first.detail.find("\"FIRST?\""), std::string::npos) << first.detail;
    EXPECT_FALSE(client.InStep());
    if (early) {
        peer.Send("R1\n");
    }
    const auto second = client.Query("SECOND?", reply);
    ASSERT_TRUE(second.Ok()) << second.detail;
    EXPECT_EQ(reply, "R2");
    EXPECT_TRUE(client.InStep());
    ASSERT_TRUE(peer.WaitForLines(3));
    EXPECT_TRUE(driver_test::MarkerValue(peer.Lines()[1])) << peer.Lines()[1];
}

INSTANTIATE_TEST_SUITE_P(Table, ResyncAfterATimeout,
                         testing::Values(LateCase{"late_reply_already_there", true},
                                         LateCase{"late_reply_before_the_marker", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SerialTransport, RejectsAnOverLongReplyAndRecovers) {
    // The over-long line and its LF come in one write with the next line's start: the rest of
    // the long line is dropped, the bytes after its LF are not.
    PtyPeer peer([](PtyPeer& p, const std::string& line) {
        if (driver_test::CommandOf(line) == "FETC?") {
            p.Send(std::string(qv5318::kMaxReplyBytes + 100, '1') + "\n");
        } else if (const auto marker = driver_test::MarkerValue(line)) {
            p.Send(*marker + "\n");
        } else {
            p.Send(driver_test::ReplyTo(line, "OK"));
        }
    });
    ScpiClient client(OpenOn(peer), 10000);
    std::string reply;
    const auto outcome = client.Query("FETC?", reply);
    EXPECT_EQ(outcome.status, IVI_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_NE(outcome.detail.find("longer than 2097152 bytes"), std::string::npos)
        << outcome.detail;
    EXPECT_EQ(outcome.detail.find("without an end of line"), std::string::npos) << outcome.detail;
    ASSERT_TRUE(client.Query("*OPC?", reply).Ok());
    EXPECT_EQ(reply, "OK");
}

TEST(SerialTransport, InterruptWakesAWaitWithoutDeadline) {
    PtyPeer silent;
    auto transport = OpenOn(silent);
    ASSERT_TRUE(transport);
    std::string line;
    std::thread closer([&] {
        std::this_thread::sleep_for(50ms);
        transport->Interrupt();
    });
    const auto result = transport->ReadLine(line, Deadline::Never());
    closer.join();
    EXPECT_EQ(result.error, IoError::Interrupted);
}

} // namespace
