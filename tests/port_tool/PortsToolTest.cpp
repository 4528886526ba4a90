// qv5318-ports run in-process: list against a fake sysfs, find against simulated instruments on
// pseudo-terminals, set and show against files in a private folder.
#include "PortsTool.h"

#include "DetailText.h"
#include "FakeSystem.h"
#include "FloodingServer.h"
#include "LoopbackServer.h"
#include "PortAliases.h"
#include "PortDescription.h"
#include "PortsFileEdit.h"
#include "Ser2netRelay.h"
#include "SerialTransport.h"
#include "SimulatorProcess.h"
#include "TempFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using port_tool_test::FakeSystem;
using qv5318_ports::RunPortsTool;
using qv5318_ports::ToolContext;
using sim_harness::SimulatorProcess;
using test_files::ReadText;
using test_files::TempFolder;
namespace fs = std::filesystem;

// What one run leaves behind. The two streams are kept apart so that a test can demand that
// results go to standard output and notes to standard error. The tests expect status 0 for
// success, 1 for a run that failed and 2 for wrong usage.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Shared state is the context: a test changes it or the files under the folder first, then calls
// Tool, which hands a copy to RunPortsTool. GoogleTest builds a new fixture for each test, so no
// change carries over to the next one.
class PortsTool : public testing::Test {
protected:
    PortsTool() {
        // HOME is the only variable given, so a test that needs XDG_CONFIG_HOME or a QV5318_
        // variable adds it itself. Only the path is named here; nothing in the constructor makes
        // the folder, and one test relies on set making it.
        context.environment = {{"HOME", (folder.Path() / "home").string()}};
        context.sysRoot = fake.SysRoot();
        context.devRoot = fake.DevRoot();
        context.consolesFile = folder.Path() / "proc-consoles"; // none: sysfs alone tells
        context.systemFile = (folder.Path() / "etc/ports.conf").string();
        // The files lie in a private folder under /tmp, and the "system" file is the test's own.
        context.trust.top = folder.Path().string();
        // The files a test writes belong to the effective user, so naming that user the
        // administrator lets etc/ports.conf pass as a system file without running the tests as
        // root.
        context.trust.administrator = ::geteuid();
        // Someone who owns nothing here and is in no group yet.
        struct stat info {};
        ::stat(fake.DevRoot().c_str(), &info);
        // Worked out from the owner of the fake devices: an owner with uid 1000 gives 5242, and
        // root's 0 gives 4242. In both cases the user is neither the owner nor root, so the group
        // and other bits decide.
        context.user.uid = info.st_uid + 4242;
        context.user.userName = "alice";
    }

    // Runs the tool on a copy of the context, because the two streams live only as long as this
    // call. The copy also keeps parallel calls apart: they read the fixture's context but write
    // only to their own, which the test with sixteen sets at once depends on.
    ToolRun Tool(const std::vector<std::string>& arguments) {
        std::ostringstream out;
        std::ostringstream err;
        ToolContext run = context;
        run.out = &out;
        run.err = &err;
        const int status = RunPortsTool(arguments, run);
        return ToolRun{status, out.str(), err.str()};
    }
    // The path the tool uses while XDG_CONFIG_HOME is not set. A test that sets that variable has
    // to build the other path itself.
    std::string UserFile() const {
        return (folder.Path() / "home/.config/qv5318/ports.conf").string();
    }
    // The fake devices carry the group of whoever runs the tests, which differs between machines.
    // Asking CheckAccess for the name keeps the expected texts free of a fixed group.
    std::string DevGroupName() const {
        return qv5318_ports::CheckAccess((fake.DevRoot() / "ttyS0").string(), context.user).group;
    }

    // Declared before the fake system, which is built from it. Members are constructed in this
    // order and destroyed in reverse, so the folder is there for as long as the fake tree needs
    // it.
    TempFolder folder;
    FakeSystem fake{folder};
    ToolContext context;
};

// ---- list

TEST_F(PortsTool, ListsRealUartsAndUsbPortsInOrderWithWhoMayOpenThem) {
    ::chmod((fake.DevRoot() / "ttyUSB0").c_str(), 0666);
    ::chmod((fake.DevRoot() / "ttyACM0").c_str(), 0600);
    // The two modes just set make two ports stand out: 0666 lets everyone open ttyUSB0, while 0600
    // gives the group of ttyACM0 nothing, so joining it would not help. The other four are open to
    // their group and get the advice to join.
    const std::string dev = fake.DevRoot().string();
    const std::string group = DevGroupName();
    const std::string join =
        "no: join group " + group + " (as root: adduser alice " + group + "), then log in again";
    const ToolRun run = Tool({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The whole text is compared, which fixes the order as well: ttyS first, then ttyUSB, then
    // ttyACM, each by number. ttyUSB9 therefore stands before ttyUSB10, which a plain text sort
    // would turn round. A by-id line appears only for the port that has such a name.
    EXPECT_EQ(run.out, dev +
                           "/ttyS0\n"
                           "  device:   UART on pnp\n"
                           "  console:  the system console (find asks it only when named)\n"
                           "  may open: " +
                           join + "\n" + dev +
                           "/ttyS2\n"
                           "  device:   UART on pnp\n"
                           "  may open: " +
                           join + "\n" + dev + "/ttyUSB0\n  by-id:    " + fake.AdapterById() +
                           "\n"
                           "  device:   USB 0403:6001 FTDI FT232R USB UART, serial number "
                           "A10K5XYZ\n"
                           "  may open: yes\n" +
                           dev +
                           "/ttyUSB9\n"
                           "  device:   USB 10c4:ea60 Silicon Labs CP2102 USB to UART, serial "
                           "number 0001\n"
                           "  may open: " +
                           join + "\n" + dev +
                           "/ttyUSB10\n"
                           "  device:   USB 067b:2303 Prolific Technology Inc. USB-Serial "
                           "Controller\n"
                           "  may open: " +
                           join + "\n" + dev +
                           "/ttyACM0\n"
                           "  device:   USB 2341:0043 Arduino (www.arduino.cc), serial number "
                           "8503631\n"
                           "  may open: no: not even its group " +
                           group + " may open it; ask the administrator\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(PortsTool, ListOrdersOddPortNumbersWithoutFailing) {
    // Names sysfs may hold (a driver with a huge minor, leading zeros): listed by number.
    for (const char* name :
         {"ttyUSB99999999999999999999", "ttyUSB007", "ttyUSB18446744073709551616"}) {
        // 18446744073709551616 is 2 to the power of 64, one more than an unsigned 64-bit number
        // holds, and the row of nines is larger still. An order that converts the digits to such a
        // number would overflow on both.
        fake.AddPlatformPort(name);
    }
    const ToolRun run = Tool({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> usb;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Only the line that opens a port's entry begins with the device path; the details below
        // it are indented. The length plus one also cuts off the slash, so "/ttyUSB007" after the
        // root becomes "ttyUSB007".
        if (line.starts_with(fake.DevRoot().string() + "/ttyUSB")) {
            usb.push_back(line.substr(fake.DevRoot().string().size() + 1));
        }
    }
    // 007 counts as 7 and so falls between 0 and 9, but the name is printed with its zeros. The
    // two huge numbers follow in order of size, not in the order in which they were added.
    EXPECT_EQ(usb, (std::vector<std::string>{"ttyUSB0", "ttyUSB007", "ttyUSB9", "ttyUSB10",
                                             "ttyUSB18446744073709551616",
                                             "ttyUSB99999999999999999999"}));
}

TEST_F(PortsTool, ListWithoutPortsSaysSo) {
    // Nothing makes this folder, so list has no sysfs tree to read at all. That counts as having
    // no ports, with status 0, and not as a failure.
    context.sysRoot = folder.Path() / "empty-sys";
    const ToolRun run = Tool({"list"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "No serial ports (ttyS with a UART, ttyUSB, ttyACM) found.\n");
}

// One row of the access table: the mode of the device and what the user is to it. The test turns
// the flags into a UserGroups, and only the beginning of the text is compared, since the rest may
// name a group that depends on the machine.
struct AccessCase {
    const char* name;
    mode_t mode;
    bool owner;     // the user owns the device
    bool inLogin;   // this login is in the device's group
    bool inAccount; // the account is (a new login would be)
    // Takes precedence over the owner flag: the test then uses uid 0 whatever the device's owner
    // is.
    bool root;
    const char* start; // of DescribeAccess's text
};

TEST_F(PortsTool, AccessFollowsOwnerGroupAndOtherBits) {
    const std::string device = (fake.DevRoot() / "ttyS0").string();
    struct stat info {};
    ::stat(device.c_str(), &info);
    // With mode 0660 three rows differ only in membership: in the login and the account gives yes,
    // in the account alone asks for a new login, in neither asks to join. With 0600 the same full
    // membership is worth nothing, because the group has no bits. Mode 0000 still gives yes for
    // root.
    for (const AccessCase& c : {
             AccessCase{"group member", 0660, false, true, true, false, "yes"},
             AccessCase{"not a member", 0660, false, false, false, false, "no: join group "},
             AccessCase{"member after a new login", 0660, false, false, true, false,
                        "no: you are in group "},
             AccessCase{"everyone may", 0666, false, false, false, false, "yes"},
             AccessCase{"owner only, not the owner", 0600, false, true, true, false,
                        "no: not even its group"},
             AccessCase{"owner", 0600, true, false, false, false, "yes"},
             AccessCase{"root", 0000, false, false, false, true, "yes"},
         }) {
        ::chmod(device.c_str(), c.mode);
        qv5318_ports::UserGroups user;
        // Three outcomes from two flags: root is 0, the owner is the device's own uid, and
        // everyone else is that uid plus 4242, which matches no one the device knows.
        user.uid = c.root ? 0 : (c.owner ? info.st_uid : info.st_uid + 4242);
        if (!c.root && info.st_uid == 0 && c.owner) {
            // Running as root, the owner is root: root reads anything, which is another row.
            continue;
        }
        user.userName = "alice";
        if (c.inLogin) {
            // The groups a process got at login are kept apart from those the account has now,
            // because a process does not gain a group when the account is added to it. That
            // difference is what tells "log in again" from "join".
            user.loginGroups.push_back(info.st_gid);
        }
        if (c.inAccount) {
            user.accountGroups.push_back(info.st_gid);
        }
        const std::string text =
            qv5318_ports::DescribeAccess(qv5318_ports::CheckAccess(device, user), user);
        EXPECT_TRUE(text.starts_with(c.start)) << c.name << ": " << text;
    }
    // A user with nothing filled in is enough here, because the device does not exist. The reason
    // given is then the system's own error text and no advice about groups.
    const qv5318_ports::UserGroups anyone;
    EXPECT_EQ(qv5318_ports::DescribeAccess(
                  qv5318_ports::CheckAccess((fake.DevRoot() / "missing").string(), anyone), anyone),
              "no: No such file or directory");
}

// ---- find

TEST_F(PortsTool, FindNamesTheInstrumentAmongTheDevicesGiven) {
    // One instrument that fits, one of another model, one that says nothing and one that sends
    // rubbish. Together with the two paths below that are no serial devices, each way of not being
    // the instrument is asked for in a single run.
    SimulatorProcess qv5318({});
    SimulatorProcess other({"--idn-model", "XZ-90"});
    SimulatorProcess silent({"--silent"});
    SimulatorProcess garbage({"--garbage"});
    const ToolRun run =
        Tool({"find", "--timeout=5000", qv5318.LinkPath(), other.LinkPath(), silent.LinkPath(),
              garbage.LinkPath(), "/dev/null", "/dev/qv5318-missing"});
    // One instrument found is enough for status 0; the five others are only notes on standard
    // error.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "QV5318 serial SIM005318 at " + qv5318.LinkPath() + " 9600 baud\n");
    // Each note is looked for by itself, so the test does not depend on the order in which the
    // devices finish. The text for the garbled answer ends at the opening quote, since the bytes
    // that follow are not what this test is about.
    for (const std::string& note : {
             other.LinkPath() + " at 9600 baud: a \"XZ-90\" by \"QVLABS\", not a QV5318\n",
             silent.LinkPath() + " at 9600 baud: no answer within 5000 ms\n",
             garbage.LinkPath() + " at 9600 baud: The instrument's answer was garbled. Set the "
                                  "port to the instrument's baud rate, and check the cable. It "
                                  "answered \"",
             std::string("skipped: The port is not a serial device. Set it to the instrument's "
                         "serial device (qv5318-ports set). /dev/null is not a serial device.\n"),
             std::string("skipped: The serial port was not found. Plug in the instrument, or set "
                         "the port (qv5318-ports set). /dev/qv5318-missing does not exist.\n"),
         }) {
        EXPECT_NE(run.err.find("qv5318-ports: " + note), std::string::npos) << note << run.err;
    }
}

// What a user copies from standard output (find's result, then set's and show's lines) names a
// device path longer than any note keeps whole, a blank in it as it is.
TEST_F(PortsTool, ResultLinesCarryALongDevicePathWhole) {
    SimulatorProcess qv5318({});
    // The folder made of 120 letters alone makes the path long, and the folder before it has
    // blanks in its name. Result lines must carry both unchanged, because a path cut in the middle
    // could not be pasted back into a command.
    const std::string deep =
        (folder.Path() / "bench with a name" / std::string(120, 'd') / "port").string();
    std::filesystem::create_directories(std::filesystem::path(deep).parent_path());
    // The long name is a link to the simulator's terminal, so the tool can really ask it. The
    // output must show the name that was given and not the terminal it leads to.
    std::filesystem::create_symlink(qv5318.PtyPath(), deep);
    const ToolRun found = Tool({"find", "--timeout=5000", deep});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, "QV5318 serial SIM005318 at " + deep + " 9600 baud\n");

    const ToolRun set = Tool({"set", "ASRL3", deep});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "ASRL3 = " + deep + " in ~/.config/qv5318/ports.conf\n");
    const ToolRun shown = Tool({"show"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    // The two blanks on each side show that the path fills its column whole: a shortened path
    // would not match between the name and the rate.
    EXPECT_NE(shown.out.find("ASRL3::INSTR  " + deep + "  9600"), std::string::npos) << shown.out;
}

TEST_F(PortsTool, FindSaysHowALineFailedWithoutATimeoutWhereNoneRanOut) {
    SimulatorProcess hangsUp({"--partial-then-hangup"});
    SimulatorProcess endless({"--endless-line"});
    // The generous timeout matters: both lines fail long before 5000 ms are over, so a note about
    // no answer within that time would be wrong. With no instrument found the status is 1.
    const ToolRun run = Tool({"find", "--timeout=5000", hangsUp.LinkPath(), endless.LinkPath()});
    EXPECT_EQ(run.status, 1);
    for (const std::string& note : {
             hangsUp.LinkPath() + " at 9600 baud: the line hung up\n",
             endless.LinkPath() + " at 9600 baud: an answer too long to be an identity\n",
         }) {
        EXPECT_NE(run.err.find("qv5318-ports: " + note), std::string::npos) << note << run.err;
    }
}

TEST_F(PortsTool, FindAsksADeviceNamedTwiceOnce) {
    // Asked twice at once, one probe would find the port locked by the other and call it in use.
    SimulatorProcess qv5318({});
    // Three arguments, one terminal: the link, the terminal it leads to, and the link again. The
    // first name is the one asked and printed; each later one gets a note, even the third, where
    // both names in the note are the same.
    const ToolRun run =
        Tool({"find", "--timeout=5000", qv5318.LinkPath(), qv5318.PtyPath(), qv5318.LinkPath()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "QV5318 serial SIM005318 at " + qv5318.LinkPath() + " 9600 baud\n");
    EXPECT_EQ(run.err, "qv5318-ports: " + qv5318.PtyPath() + " is " + qv5318.LinkPath() +
                           ", asked once\nqv5318-ports: " + qv5318.LinkPath() + " is " +
                           qv5318.LinkPath() + ", asked once\n");
}

// A network line named on the command line is asked over the network, as the driver would
// open it: one question on a raw socket, whatever --baud says; nothing else is contacted.
TEST_F(PortsTool, FindAsksNetworkLinesNamedAsUrlsOrHostAndPort) {
    network_test::LoopbackServer server;
    // This one is there to refuse: its port is known, but a connection to it is turned down, which
    // gives the second kind of note checked below.
    network_test::LoopbackServer closed(false);
    std::thread instrument([&server] {
        auto peer = server.Accept(10s);
        // A failed ASSERT returns from this lambda only, not from the test. The thread then ends
        // early, the join below still comes back, and the checks after it report what went wrong.
        ASSERT_TRUE(peer);
        ASSERT_TRUE(peer->WaitFor("*IDN?\n", 10s));
        peer->Send("QVLABS,QV5318,SIM005318,1.0.0\n");
        // Keeps the connection open until the tool has closed its own end, so the answer is not
        // followed at once by a hang-up from this side.
        peer->WaitForClose(10s);
    });
    const std::string url = "socket://127.0.0.1:" + std::to_string(server.Port());
    const std::string refused = "rfc2217://127.0.0.1:" + std::to_string(closed.Port());
    // The URL and the bare HOST:PORT are the same line, asked once.
    const ToolRun run = Tool({"find", "--timeout=5000", "--baud=9600,115200", url,
                              "127.0.0.1:" + std::to_string(server.Port()), refused});
    // Joined before the checks, so that the server is used by one thread at a time from here on.
    // The final Accept then sees only connections the instrument's thread did not take.
    instrument.join();
    EXPECT_EQ(run.status, 0) << run.err;
    // No rate is printed, although two were given: a raw socket has no way to set one, so there is
    // nothing to try twice.
    EXPECT_EQ(run.out, "QV5318 serial SIM005318 at " + url + "\n");
    EXPECT_NE(run.err.find("qv5318-ports: 127.0.0.1:" + std::to_string(server.Port()) + " is " +
                           url + ", asked once\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("qv5318-ports: The network line refused the connection. Check that its "
                           "device server runs and serves that port. 127.0.0.1 refused the "
                           "connection at " +
                           refused + ".\n"),
              std::string::npos)
        << run.err;
    // Two names and two rates could have made up to four connections. One was accepted by the
    // thread; a zero wait finds none left over.
    EXPECT_EQ(server.Accept(0ms), nullptr) << "one connection only";
}

// A server that floods telnet NOPs and never reads holds find no longer than its timeout.
TEST_F(PortsTool, FindHoldsItsTimeoutAgainstAServerThatFloods) {
    // The two bytes are the telnet command for "no operation". It carries no data, so the
    // connection is busy all the time and yet no part of an answer ever arrives. A timeout that
    // starts again with each byte received would never run out.
    network_test::FloodingServer server(std::string("\xFF\xF1"),
                                        network_test::FloodingServer::Start::AtOnce);
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(server.Port());
    // The steady clock is used because a change of the system time during the run must not alter
    // the measured span.
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = Tool({"find", "--timeout=300", "--baud=115200", url});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    // Makes sure that the flood really took place. Without it, a server that sent nothing would
    // let the time limit below pass without proving anything.
    EXPECT_TRUE(server.WaitUntilFlooding(10s));
    // Wide of the 300 ms: a find that reads on while the flood lasts takes its 30 s.
    EXPECT_LT(took, 5s) << run.err;
}

// Through ser2net with RFC 2217, each rate is set on the far side before the question.
TEST_F(PortsTool, FindAsksThroughAnRfc2217RelayAtEachRate) {
    // The simulator runs at 19200 baud and find is given that rate alone. The result line names
    // the rate, unlike the one for a raw socket, because RFC 2217 can set the speed of the port at
    // the far end.
    SimulatorProcess qv5318({"--baud", "19200"});
    network_test::Ser2netRelay relay(network_test::Ser2netRelay::Mode::Rfc2217, qv5318.PtyPath());
    const ToolRun run = Tool({"find", "--timeout=5000", "--baud=19200", relay.Url()});
    // The relay's own output is added to the message, since a failure here may lie in the relay
    // and not in the tool.
    EXPECT_EQ(run.status, 0) << run.err << relay.Output();
    EXPECT_EQ(run.out, "QV5318 serial SIM005318 at " + relay.Url() + " 19200 baud\n");
}

TEST_F(PortsTool, FindFailsWhenNothingAnswersAndKeepsTheLineSettings) {
    SimulatorProcess silent({"--silent"});
    // The settings belong to the terminal and not to the descriptor, so what the tool changes
    // through its own descriptor can be read through this one. It stays open across the run, and
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the tests.
    const int fd = ::open(silent.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(fd, &before), 0);
    // Here the options have their values as separate arguments, where other tests write them after
    // an equals sign. Each rate gets its own question and its own 200 ms, hence two notes in the
    // order of the list and a last line that sums up.
    const ToolRun run =
        Tool({"find", "--timeout", "200", "--baud", "19200,115200", silent.PtyPath()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "qv5318-ports: " + silent.PtyPath() +
                           " at 19200 baud: no answer within 200 ms\n"
                           "qv5318-ports: " +
                           silent.PtyPath() +
                           " at 115200 baud: no answer within 200 ms\n"
                           "qv5318-ports: no QV5318 answered\n");
    termios after{};
    ASSERT_EQ(::tcgetattr(fd, &after), 0);
    ::close(fd);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "the probe's raw mode was left behind";
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    // Two rates were tried on this line, neither of them needing to be the one it had, so the
    // speed has to be put back just like the mode flags.
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

TEST_F(PortsTool, FindLeavesAPortInUseAlone) {
    SimulatorProcess sim({});
    qv5318::PortConfig port;
    port.device = sim.LinkPath();
    // The open transport is what keeps the port in use, so it has to live until after the run.
    // Only the device is filled in above; the rest of the configuration stays at its defaults.
    qv5318::SerialOpen held = qv5318::SerialTransport::Open(port);
    ASSERT_EQ(held.status, VI_SUCCESS) << held.detail;
    const ToolRun run = Tool({"find", sim.LinkPath()});
    EXPECT_EQ(run.status, 1);
    // DescribePort is called here as well, so that the expected text names the port exactly as the
    // note does. The search ends at "another", leaving out what the message may say about the
    // holder.
    EXPECT_NE(run.err.find("skipped: The serial port is in use. Close what holds it, then open the "
                           "session again. " +
                           qv5318::DescribePort(port) + " is in use by another"),
              std::string::npos)
        << run.err;
    // Nothing reached the instrument: the holder's own exchange is the first one.
    std::string line;
    // The holder asks only after find has finished. Had find sent its own question, there would be
    // a second one in the transcript, and this first answer might not be the holder's.
    ASSERT_TRUE(held.transport->Write("*IDN?\n", qv5318::Deadline::After(5s)).Ok());
    ASSERT_TRUE(held.transport->ReadLine(line, qv5318::Deadline::After(5s)).Ok());
    EXPECT_EQ(line, "QVLABS,QV5318,SIM005318,1.0.0");
    // The first and the last place of the question are the same only if it was recorded no more
    // than once.
    EXPECT_EQ(sim.Transcript().find("> *IDN?"), sim.Transcript().rfind("> *IDN?"))
        << sim.Transcript();
}

TEST_F(PortsTool, FindWithoutDevicesAsksEveryListedPortAndNamesItByItsById) {
    SimulatorProcess sim({});
    // ttyUSB0 now leads to the simulator, while the fake adapter's by-id name still belongs to
    // that port. The result must use the by-id name, which stays with the adapter, whereas ttyUSB
    // numbers depend on the order of plugging in.
    fake.PointDevice("ttyUSB0", sim.PtyPath());
    const ToolRun run = Tool({"find", "--timeout=5000"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "QV5318 serial SIM005318 at " + fake.AdapterById() + " 9600 baud\n");
    // The fake tree's other ports are plain files: not serial devices, so skipped. The console
    // is not even opened. The notes name the devices as the driver and the tool write them, a
    // long path (a long TMPDIR) cut in its middle.
    qv5318::PortConfig plainFile;
    plainFile.device = (fake.DevRoot() / "ttyS2").string();
    EXPECT_NE(
        run.err.find("skipped: The port is not a serial device. Set it to the instrument's serial "
                     "device (qv5318-ports set). " +
                     qv5318::DescribePort(plainFile) + " is not a serial device."),
        std::string::npos)
        << run.err;
    // The console is passed over only because no device was named: a bare find asks everything
    // listed, and a question sent to the console would land in someone's session.
    EXPECT_NE(run.err.find("qv5318-ports: skipped " +
                           qv5318::Printable((fake.DevRoot() / "ttyS0").string()) +
                           ", the system console (name it to ask it)\n"),
              std::string::npos)
        << run.err;
}

// An instrument on a pseudo-terminal of its own that answers *IDN? with `identity`: what a
// hostile device could say.
class AnsweringTerminal {
public:
    // The order of the steps matters: the master is opened, granted and unlocked before the device
    // can be opened by its name, and the thread starts last because it uses both the master and
    // the identity. The checks are EXPECT, since GoogleTest's ASSERT returns from the function and
    // cannot be used in a constructor.
    explicit AnsweringTerminal(std::string identity) : m_identity(std::move(identity)) {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(m_master, 0);
        EXPECT_EQ(::grantpt(m_master), 0);
        EXPECT_EQ(::unlockpt(m_master), 0);
        // ptsname may return a buffer that a later call overwrites, so the name is copied into a
        // string at once.
        m_path = ::ptsname(m_master);
        // Held open, so that the line does not hang up when the tool closes it.
        m_device = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // launch::async forces a thread of its own. With the default policy the work might be put
        // off until someone waits for it, and the tool would never get its answer.
        m_answer = std::async(std::launch::async, [this] {
            std::string got;
            char chunk[256];
            // A read may bring only part of the question, so the pieces are gathered until the
            // whole of it is there. For example "*ID" and then "N?\n" still match.
            while (got.find("*IDN?\n") == std::string::npos) {
                const ssize_t n = ::read(m_master, chunk, sizeof chunk);
                if (n <= 0) {
                    return;
                }
                got.append(chunk, static_cast<std::size_t>(n));
            }
            // The count is not checked: without the whole answer, find cannot print the identity
            // the test expects, and the test fails there.
            [[maybe_unused]] const ssize_t sent =
                ::write(m_master, m_identity.data(), m_identity.size());
        });
    }
    ~AnsweringTerminal() {
        ::close(m_device);
        ::close(m_master); // ends the read, if nothing came
        // The thread reads m_master and m_identity, so it has to be finished before those members
        // are destroyed.
        m_answer.wait();
    }
    const std::string& Path() const { return m_path; }

private:
    // Sent byte for byte, so the caller supplies the final line feed too.
    std::string m_identity;
    std::string m_path;
    int m_master = -1;
    int m_device = -1;
    std::future<void> m_answer;
};

// True only for plain ASCII text with line feeds. Tabs, carriage returns, the delete character and
// bytes from 0x80 up all count as unprintable, so even correct UTF-8 beyond ASCII has to arrive
// here escaped.
bool AllPrintable(const std::string& text) {
    for (const char c : text) {
        // Whether char is signed depends on the platform. The cast makes 0x9B the value 155
        // everywhere, so it is turned down by the upper limit and not by chance for being
        // negative.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n') || byte >= 0x7F) {
            return false;
        }
    }
    return true;
}

// A hostile identity retitles and clears the terminal if printed raw: find escapes it.
TEST_F(PortsTool, FindEscapesWhatTheInstrumentSays) {
    // The serial number field holds a sequence that sets the window title, one that clears the
    // screen, and the UTF-8 form of an eight-bit control character. Maker and model are correct,
    // so find accepts the instrument and has to print the field.
    AnsweringTerminal hostile("QVLABS,QV5318,\x1b]0;owned\x07\x1b[2J\xc2\x9b,1.0\n");
    const ToolRun run = Tool({"find", "--timeout=5000", hostile.Path()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Each byte outside printable ASCII becomes \x and two capital hex digits, while the printable
    // rest such as "]0;owned" stays as it is. The two bytes C2 9B are escaped one by one.
    EXPECT_EQ(run.out, "QV5318 serial \\x1B]0;owned\\x07\\x1B[2J\\xC2\\x9B at " + hostile.Path() +
                           " 9600 baud\n");
    EXPECT_TRUE(AllPrintable(run.err)) << run.err;
}

// sysfs holds what a USB device says of itself: list escapes it.
TEST_F(PortsTool, ListEscapesWhatTheDevicesSay) {
    // Replaces the maker's name of the adapter behind ttyUSB0. The stream is a temporary, so the
    // file is written and closed by the end of the statement, before list reads it.
    std::ofstream(fake.SysRoot() / "devices/pci0000:00/0000:00:14.0/usb1/1-2/manufacturer")
        << "FTDI\x1b]0;owned\x07\n";
    const ToolRun run = Tool({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(AllPrintable(run.out)) << run.out;
    EXPECT_NE(run.out.find("USB 0403:6001 FTDI\\x1B]0;owned\\x07 FT232R USB UART"),
              std::string::npos)
        << run.out;
}

// A device named on the command line comes back escaped in every note about it.
TEST_F(PortsTool, FindEscapesTheDevicesItIsGiven) {
    // The name is over 100000 bytes long and is given twice, so it takes part both in the note
    // that the device is the same and in the one that it does not exist.
    const std::string hostile = "/dev/qv5318-\x1b[2J-missing" + std::string(100000, 'x');
    const ToolRun run = Tool({"find", "--timeout=100", hostile, hostile});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(AllPrintable(run.err)) << run.err.substr(0, 400);
    EXPECT_LT(run.err.size(), 1000u) << "a long name is shown only in part";
    // What is kept of the shortened name includes its beginning, so a user can still tell which
    // argument is meant.
    EXPECT_NE(run.err.find("/dev/qv5318-\\x1B[2J-missing"), std::string::npos) << run.err;
}

// ---- set

TEST_F(PortsTool, SetWritesANewFilePreferringTheById) {
    // The name is given in small letters and written as ASRL2. The device is given as ttyUSB0 and
    // written under its by-id name, so the line still fits after the adapter gets another number.
    const ToolRun run = Tool({"set", "asrl2", (fake.DevRoot() / "ttyUSB0").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ASRL2 = " + fake.AdapterById() + " in ~/.config/qv5318/ports.conf\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadText(UserFile()), "ASRL2 = " + fake.AdapterById() + "\n");
    // The driver reads back what was written.
    qv5318::AliasSources sources = qv5318::SourcesFrom(
        [this](const std::string& name) {
            // Variables come from the fixture's map and not from the process, so HOME leads the
            // driver's lookup to the file that set has just written. A name that is not in the map
            // counts as not set.
            const auto found = context.environment.find(name);
            return found == context.environment.end() ? std::nullopt : std::optional(found->second);
        },
        context.systemFile);
    // The driver judges the file by the same settings the tool ran with. The source checked below
    // then shows that the device came from the file and not from a default.
    sources.trust = context.trust;
    const qv5318::OpenSettings settings = qv5318::LookUpOpenSettings(2, sources);
    EXPECT_EQ(settings.lookup.port.device, fake.AdapterById());
    EXPECT_EQ(settings.lookup.source, qv5318::PortSource::UserFile);
}

TEST_F(PortsTool, SetReplacesOnlyItsLineAtomicallyKeepingCommentsAndPermissions) {
    // ASRL1 stands here twice, the second time in small letters. The first line is rewritten in
    // its place with its comment, and the second is dropped, so that only one line speaks for the
    // port. All other lines must come back byte for byte, even the one without blanks round its
    // equals sign.
    const std::string before = "# bench 3\n"
                               "ASRL1 = /dev/ttyS0   # the old one\n"
                               "\n"
                               "trace = ~/bench.trace\n"
                               "ASRL3=/dev/ttyUSB3,115200\n"
                               "asrl1 = /dev/ttyS9\n";
    folder.Write("home/.config/qv5318/ports.conf", before);
    ::chmod(UserFile().c_str(), 0600);
    struct stat old {};
    ::stat(UserFile().c_str(), &old);
    // A device that does not exist is accepted with a note, since an adapter may simply be
    // unplugged while the file is set up.
    const std::string gone = (folder.Path() / "pts/77").string();
    const ToolRun run = Tool({"set", "ASRL1::INSTR", gone + ", 19200"});
    EXPECT_EQ(run.status, 0) << run.err;
    // A note: a long path (a long TMPDIR) cut in its middle.
    EXPECT_EQ(run.err, "qv5318-ports: note: " + qv5318::Printable(gone) + " does not exist now\n");
    EXPECT_EQ(ReadText(UserFile()), "# bench 3\nASRL1 = " + gone +
                                        ",19200  # the old one\n\ntrace = ~/bench.trace\n"
                                        "ASRL3=/dev/ttyUSB3,115200\n");
    struct stat now {};
    ::stat(UserFile().c_str(), &now);
    // The old file still exists while the new one is written, so the two cannot share an inode
    // number. An equal number would mean that the file was overwritten in place, where a reader
    // could meet it half done.
    EXPECT_NE(now.st_ino, old.st_ino) << "a new file renamed into place";
    // The mask drops the bits for the file type and leaves the permissions. A new file would
    // otherwise get whatever mode it was created with, so the old 0600 has to be carried over.
    EXPECT_EQ(now.st_mode & 07777, 0600u);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(fs::path(UserFile()).parent_path())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"ports.conf"}) << "no temporary file left";
}

TEST_F(PortsTool, SetWritesARelativeDeviceAsAnAbsolutePath) {
    // The path is joined to the current folder, and "./" and "pts/.." are worked out of it; the
    // rate after the comma is kept. A relative path in the file would mean something different for
    // each folder a program starts in.
    EXPECT_EQ(Tool({"set", "ASRL6", "./pts/../qv5318-link,115200"}).status, 0);
    EXPECT_EQ(ReadText(UserFile()),
              "ASRL6 = " + (fs::current_path() / "qv5318-link").string() + ",115200\n");
}

TEST_F(PortsTool, SetThroughALinkReplacesTheFileItPointsAt) {
    // The common layout where the settings live elsewhere and the config folder holds a link. A
    // rename onto the link's own name would put a plain file in its place and leave the real one
    // unchanged, hence both checks at the end.
    const std::string real = folder.Write("dotfiles/ports.conf", "ASRL4 = /dev/ttyS3\n");
    fs::create_directories(fs::path(UserFile()).parent_path());
    fs::create_symlink(real, UserFile());
    EXPECT_EQ(Tool({"set", "ASRL5", "/dev/ttyS4"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(UserFile()));
    EXPECT_EQ(ReadText(real), "ASRL4 = /dev/ttyS3\nASRL5 = /dev/ttyS4\n");
}

TEST_F(PortsTool, SetThatCannotWriteLeavesTheOldFileAndSaysWhy) {
    // The config home is a file: the folder cannot be made.
    folder.Write("home/.config", "not a folder");
    const ToolRun blocked = Tool({"set", "ASRL1", "/dev/ttyS0"});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("~/.config/qv5318/ports.conf is unchanged"), std::string::npos)
        << blocked.err;

    // The file is a folder: it cannot be read, and nothing is written beside it.
    context.environment["XDG_CONFIG_HOME"] = (folder.Path() / "xdg").string();
    // XDG_CONFIG_HOME now takes the place of ~/.config, so the user file is xdg/qv5318/ports.conf,
    // and that name is a folder with something in it. The listing below shows that no temporary
    // file was left next to it.
    fs::create_directories(folder.Path() / "xdg/qv5318/ports.conf/inside");
    const ToolRun clash = Tool({"set", "ASRL1", "/dev/ttyS0"});
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(clash.err.find("cannot read"), std::string::npos) << clash.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.Path() / "xdg/qv5318")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"ports.conf"});
}

TEST_F(PortsTool, SetRefusesADeviceTheFileWouldReadAsSomethingElse) {
    // A line break would start a line of its own, a '#' after a blank a comment.
    folder.Write("home/.config/qv5318/ports.conf", "ASRL1 = /dev/ttyS0\n");
    for (const char* device :
         {"/tmp/a\nASRL2 = /dev/other", "/tmp/a\rb", "/tmp/my #port", "/tmp/tab\t#port"}) {
        // Each of these is turned down as wrong usage, status 2, before the file is touched. The
        // first would otherwise add a line for ASRL2 that nobody asked for, and the last two would
        // lose everything from the '#' on.
        const ToolRun run = Tool({"set", "ASRL1", device});
        // PrintToString shows the line break or the tab as an escape, so a failure message stays
        // readable.
        EXPECT_EQ(run.status, 2) << testing::PrintToString(device);
        EXPECT_TRUE(run.err.starts_with("qv5318-ports: set: the device name ")) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadText(UserFile()), "ASRL1 = /dev/ttyS0\n") << "left as it was";
    }
    // A '#' inside a name, with no blank before it, is part of the name.
    EXPECT_EQ(Tool({"set", "ASRL1", "/dev/serial#1"}).status, 0);
    EXPECT_EQ(ReadText(UserFile()), "ASRL1 = /dev/serial#1\n");
}

TEST_F(PortsTool, ConcurrentSetsEachKeepTheirLine) {
    // Each set reads the file, changes one line and renames a new file into place: without
    // taking turns, the last rename would drop the lines the others wrote meanwhile.
    constexpr int kSets = 16;
    // Each run has its own number from 1 to 16, so no two write the same line. A line lost to
    // another run shows up as a count below 16.
    std::vector<std::future<int>> runs;
    for (int n = 1; n <= kSets; ++n) {
        // The number is captured by value, because the loop goes on changing it while the threads
        // run.
        runs.push_back(std::async(std::launch::async, [this, n] {
            return Tool({"set", "ASRL" + std::to_string(n), "/dev/ttyS" + std::to_string(n)})
                .status;
        }));
    }
    for (std::future<int>& run : runs) {
        EXPECT_EQ(run.get(), 0);
    }
    // Read with the driver's own parser: an empty problem shows that no line is damaged, and the
    // count that none is lost. The order of the lines is left open, since it depends on which
    // thread came first.
    const qv5318::PortsFile file = qv5318::ParsePortsFile(ReadText(UserFile()), UserFile(), "");
    EXPECT_EQ(file.problem, "");
    EXPECT_EQ(file.ports.size(), static_cast<std::size_t>(kSets)) << ReadText(UserFile());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(fs::path(UserFile()).parent_path())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"ports.conf"}) << "no temporary or lock file left";
}

TEST_F(PortsTool, SetLeavesAFileTheDriverWouldNotReadAlone) {
    // Larger than the driver reads: adding a line would not make it usable.
    const std::string big = "# " + std::string((1 << 20) + 1, 'x') + "\n";
    folder.Write("home/.config/qv5318/ports.conf", big);
    const std::string device = (fake.DevRoot() / "ttyS0").string(); // one that exists
    ToolRun run = Tool({"set", "ASRL1", device});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qv5318-ports: cannot read ~/.config/qv5318/ports.conf: larger than 1 MiB; "
                       "is it the right file?\n");
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts of over a megabyte on
    // a failure.
    EXPECT_TRUE(ReadText(UserFile()) == big) << "left as it was";

    // A link to something that is not a file: the new file must not be renamed onto it.
    fs::remove(UserFile());
    ::mkfifo((folder.Path() / "fifo").c_str(), 0600);
    // An ordinary open of a fifo for reading waits until someone writes, and here nobody does. The
    // kind of file therefore has to be found out without such an open, or the run would never
    // return.
    fs::create_symlink(folder.Path() / "fifo", UserFile());
    run = Tool({"set", "ASRL1", device});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "qv5318-ports: cannot read ~/.config/qv5318/ports.conf: not a regular file\n");
    EXPECT_TRUE(fs::is_fifo(folder.Path() / "fifo"));
}

TEST_F(PortsTool, SetWarnsWhenTheVariableOrAnotherLineStillDecides) {
    folder.Write("home/.config/qv5318/ports.conf", "ASRL1 = /dev/a\nASRL2 = /dev/b,1234\n");
    context.environment["QV5318_ASRL1"] = "/dev/pts/3";
    const ToolRun run = Tool({"set", "ASRL1", "/dev/ttyS0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("warning: ~/.config/qv5318/ports.conf, line 2: ASRL2 = "
                           "\"/dev/b,1234\" has baud rate \"1234\""),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("note: QV5318_ASRL1 is set here and wins over the file"),
              std::string::npos)
        << run.err;
}

// ---- show

TEST_F(PortsTool, ShowGivesEachPortsDeviceAndWhereItComesFrom) {
    // The first line is a comment, so that the line number in the output is seen to count every
    // line of the file. ASRL2 is in both files with different devices, and the user's file has to
    // win.
    folder.Write("home/.config/qv5318/ports.conf", "# mine\nASRL2 = /dev/ttyUSB0,115200\n");
    folder.Write("etc/ports.conf", "ASRL2 = /dev/hidden\nASRL4 = /dev/ttyACM0\n"
                                   "trace = /var/log/qv5318.trace\n");
    context.environment["QV5318_ASRL1"] = "/dev/pts/3";
    context.environment["QV5318_ASRL40"] = "/dev/pts/9,57600";
    const ToolRun run = Tool({"show"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Each row shows one source in order of rank: the variable, the user's file, the system's
    // file, then the default, whose number is one lower, as with ASRL3 and /dev/ttyS2. The device
    // column is 23 wide, from the 21 characters of the trace path and two blanks.
    EXPECT_EQ(run.out,
              "ASRL1::INSTR   /dev/pts/3             9600 baud    variable QV5318_ASRL1\n"
              "ASRL2::INSTR   /dev/ttyUSB0           115200 baud  ~/.config/qv5318/ports.conf, "
              "line 2\n"
              "ASRL3::INSTR   /dev/ttyS2             9600 baud    default\n"
              "ASRL4::INSTR   /dev/ttyACM0           9600 baud    " +
                  context.systemFile +
                  ", line 2\n"
                  "ASRL5::INSTR   /dev/ttyS4             9600 baud    default\n"
                  "ASRL6::INSTR   /dev/ttyS5             9600 baud    default\n"
                  "ASRL7::INSTR   /dev/ttyS6             9600 baud    default\n"
                  "ASRL8::INSTR   /dev/ttyS7             9600 baud    default\n"
                  "ASRL9::INSTR   /dev/ttyS8             9600 baud    default\n"
                  "ASRL10::INSTR  /dev/ttyS9             9600 baud    default\n"
                  "ASRL11::INSTR  /dev/ttyS10            9600 baud    default\n"
                  "ASRL12::INSTR  /dev/ttyS11            9600 baud    default\n"
                  "ASRL13::INSTR  /dev/ttyS12            9600 baud    default\n"
                  "ASRL14::INSTR  /dev/ttyS13            9600 baud    default\n"
                  "ASRL15::INSTR  /dev/ttyS14            9600 baud    default\n"
                  "ASRL16::INSTR  /dev/ttyS15            9600 baud    default\n"
                  "ASRL40::INSTR  /dev/pts/9             57600 baud   variable QV5318_ASRL40\n"
                  "trace          /var/log/qv5318.trace               " +
                  context.systemFile +
                  ", line 3\n"
                  "user file      ~/.config/qv5318/ports.conf: trusted: only its owner and root "
                  "may change it\n"
                  "system file    " +
                  context.systemFile + ": trusted: only its owner and root may change it\n");
}

// A reply timeout, and the network lines: written as given (a URL is no path to make absolute),
// read back by the driver, and shown with what the rate does on each.
TEST_F(PortsTool, SetWritesNetworkLinesAndTimeoutsAsTheDriverReadsThem) {
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const std::string adapter = (fake.DevRoot() / "ttyUSB0").string();
    // The scheme is written in small letters, but the host stays as typed. Blanks round the comma
    // go, and the rate comes before the timeout whatever the order given. A timeout of 10000 ms is
    // written as 10s, while 2500 ms is no whole number of seconds and stays in milliseconds.
    for (const Case& c : {
             Case{{"set", "ASRL1", "socket://lab-pi:4001"}, "ASRL1 = socket://lab-pi:4001"},
             Case{{"set", "ASRL2", "RFC2217://[FE80::1]:2217 , 115200"},
                  "ASRL2 = rfc2217://[FE80::1]:2217,115200"},
             Case{{"set", "ASRL3", "rfc2217://10.0.0.5:4001,timeout=10000,19200"},
                  "ASRL3 = rfc2217://10.0.0.5:4001,19200,timeout=10s"},
             Case{{"set", "ASRL4", adapter + ",timeout=2500ms"},
                  "ASRL4 = " + fake.AdapterById() + ",timeout=2500ms"},
         }) {
        const ToolRun run = Tool(c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.line + " in ~/.config/qv5318/ports.conf\n");
        EXPECT_EQ(run.err, "") << "no note that a URL does not exist";
    }
    // The four runs went to the same file one after the other, so each had to add its line and
    // keep the earlier ones.
    EXPECT_EQ(ReadText(UserFile()), "ASRL1 = socket://lab-pi:4001\n"
                                    "ASRL2 = rfc2217://[FE80::1]:2217,115200\n"
                                    "ASRL3 = rfc2217://10.0.0.5:4001,19200,timeout=10s\n"
                                    "ASRL4 = " +
                                        fake.AdapterById() + ",timeout=2500ms\n");
    const ToolRun show = Tool({"show"});
    EXPECT_EQ(show.status, 0) << show.err;
    const std::vector<std::string> rows = test_files::Lines(show.out);
    // An ASSERT, because the rows are picked by index below and a shorter table would be read past
    // its end.
    ASSERT_GE(rows.size(), 4u) << show.out;
    // Splits a row by content, so that the test does not depend on the width of the columns. A
    // single blank stays inside its cell, as in "9600 baud".
    const auto columns = [](const std::string& row) {
        std::vector<std::string> parts;
        std::size_t at = 0;
        // Columns are two blanks or more apart.
        while (at < row.size()) {
            const std::size_t gap = row.find("  ", at);
            // In the last cell there is no gap and the length comes out as a very large number;
            // substr then takes just what is left of the row.
            parts.push_back(row.substr(at, gap - at));
            if (gap == std::string::npos) {
                break;
            }
            // Jumps over the padding to the next cell. If only blanks were left, the position
            // becomes npos, which is beyond the size and ends the loop.
            at = row.find_first_not_of(' ', gap);
        }
        return parts;
    };
    // A raw socket cannot pass a rate on, so the table says that the rate only serves to work out
    // how long a reply may take. The rfc2217 rows carry no such remark.
    EXPECT_EQ(columns(rows[0]), (std::vector<std::string>{"ASRL1::INSTR", "socket://lab-pi:4001",
                                                          "9600 baud (times replies only)",
                                                          "~/.config/qv5318/ports.conf, line 1"}));
    EXPECT_EQ(columns(rows[1]),
              (std::vector<std::string>{"ASRL2::INSTR", "rfc2217://[FE80::1]:2217", "115200 baud",
                                        "~/.config/qv5318/ports.conf, line 2"}));
    EXPECT_EQ(columns(rows[2]), (std::vector<std::string>{"ASRL3::INSTR", "rfc2217://10.0.0.5:4001",
                                                          "19200 baud, timeout 10s",
                                                          "~/.config/qv5318/ports.conf, line 3"}));
    EXPECT_EQ(columns(rows[3]), (std::vector<std::string>{"ASRL4::INSTR", fake.AdapterById(),
                                                          "9600 baud, timeout 2500ms",
                                                          "~/.config/qv5318/ports.conf, line 4"}));
}

TEST_F(PortsTool, ShowFailsOnABadFileOrVariableNamingIt) {
    // The second line has no equals sign. One bad line makes show leave out the rows for the ports
    // altogether, because the driver would open none of them; the rows about the two files still
    // tell where to look.
    folder.Write("home/.config/qv5318/ports.conf", "ASRL1 = /dev/a\nASRL1 /dev/b\n");
    ToolRun run = Tool({"show"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "user file     ~/.config/qv5318/ports.conf: trusted, but it has a bad line\n"
                       "system file   " +
                           context.systemFile + ": not there\n");
    EXPECT_EQ(run.err, "qv5318-ports: ~/.config/qv5318/ports.conf, line 2: \"ASRL1 /dev/b\" is "
                       "not NAME = VALUE. The driver opens no port until it is fixed.\n");

    // The file is removed so that the variable is the only fault left. A bad variable concerns one
    // port, so the table is printed again, with that port marked as unusable.
    fs::remove(UserFile());
    context.environment["QV5318_ASRL1"] = "/dev/a,7";
    run = Tool({"show"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qv5318-ports: QV5318_ASRL1 gives baud rate \"7\"; use a standard rate "
                       "such as 9600 or 115200.\n");
    EXPECT_TRUE(run.out.starts_with("ASRL1::INSTR  (unusable)")) << run.out;
}

// The fake sysfs makes ttyS0 the console: ASRL1's default is shown as the driver treats it.
TEST_F(PortsTool, ShowSaysADefaultConsoleIsNotOpened) {
    // No file and no variable sets a port in this test, and the table goes from ASRL1 straight to
    // the trace row.
    const ToolRun run = Tool({"show"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("ASRL1::INSTR  /dev/ttyS0  9600 baud  default, the system "
                                    "console: the driver does not open it\n"
                                    "trace         off"))
        << run.out;
}

TEST_F(PortsTool, ShowSaysWhichFileIsNotTrustedAndWhy) {
    folder.Write("home/.config/qv5318/ports.conf", "ASRL1 = /dev/mine\n");
    folder.Write("etc/ports.conf", "ASRL2 = /dev/shared\n");
    ::chmod(context.systemFile.c_str(), 0666);
    // The user's file is in order, yet the status is 1: one file that may not be trusted is enough
    // for the driver to open no port. The message names the mode and the command that mends it.
    const ToolRun run = Tool({"show"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "user file     ~/.config/qv5318/ports.conf: trusted: only its owner and root "
              "may change it\n"
              "system file   " +
                  context.systemFile +
                  ": not trusted: others may change it, so the driver reads none of it\n");
    EXPECT_EQ(run.err, "qv5318-ports: Not reading " + context.systemFile +
                           ": others may write it. Run chmod go-w " + context.systemFile +
                           " (world-writable, mode 0666). The driver opens no port until it is "
                           "fixed.\n");
}

// Values from the files reach the terminal escaped, whatever bytes they hold.
TEST_F(PortsTool, ShowEscapesWhatTheFilesSay) {
    // An odd device name is not an error, so show ends with status 0 and has to print it. Both a
    // port's device and the trace path are tried, since they stand in different rows.
    folder.Write("home/.config/qv5318/ports.conf",
                 "ASRL1 = /dev/\x1b]0;owned\x07\x1b[2J\ntrace = /tmp/t\x1b[2J\xc2\x9b\n");
    const ToolRun run = Tool({"show"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Looks for the raw bytes themselves, so it holds wherever in the output they might turn up;
    // the two checks below show that the escaped form took their place.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x9b'), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.starts_with("ASRL1::INSTR  /dev/\\x1B]0;owned\\x07\\x1B[2J  ")) << run.out;
    EXPECT_NE(run.out.find("\ntrace         /tmp/t\\x1B[2J\\xC2\\x9B "), std::string::npos)
        << run.out;
}

TEST_F(PortsTool, SetLeavesAFileOthersMayChangeAlone) {
    const std::string before = "ASRL1 = /dev/theirs\n";
    folder.Write("home/.config/qv5318/ports.conf", before);
    ::chmod(UserFile().c_str(), 0664);
    // With a device that exists there is no note about it, so the whole of standard error can be
    // compared with the one message expected.
    const ToolRun run = Tool({"set", "ASRL1", (fake.DevRoot() / "ttyS0").string()}); // exists
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "qv5318-ports: Not reading ~/.config/qv5318/ports.conf: others may write it. "
              "Run chmod go-w ~/.config/qv5318/ports.conf (group-writable, mode 0664). "
              "~/.config/qv5318/ports.conf is unchanged.\n");
    EXPECT_EQ(ReadText(UserFile()), before);
}

// Where the driver would not read the file, set writes nothing and says why and what to do.
TEST_F(PortsTool, SetRefusesAFolderTheDriverWouldNotTrust) {
    struct Case {
        const char* name;
        mode_t mode; // of ~/.config
        const char* why;
    };
    // The advice depends on the kind of folder. With the sticky bit, as in 01777, it is taken for
    // a shared place such as /tmp and the file should move; without it, as in 0775, taking away
    // the write permission is enough.
    for (const Case& c :
         {Case{"shared", 01777,
               "anyone may put files in its folder ~/.config (world-writable, mode 1777). Move "
               "it to a folder of your own."},
          Case{"group", 0775,
               "others may write its folder ~/.config. Run chmod go-w ~/.config (group-writable, "
               "mode 0775)."}}) {
        fs::create_directories(folder.Path() / "home/.config");
        // The mode is set on its own after the folder is made, because the umask takes bits away
        // at creation. The second round uses the same folder and only changes its mode.
        ASSERT_EQ(::chmod((folder.Path() / "home/.config").c_str(), c.mode), 0);
        const ToolRun run = Tool({"set", "ASRL1", (fake.DevRoot() / "ttyS0").string()});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err, std::string("qv5318-ports: not writing ~/.config/qv5318/ports.conf, "
                                       "which the driver would not read: ") +
                               c.why + "\n")
            << c.name;
        // Not even the folder inside was made: the check comes before the first change on disk.
        EXPECT_FALSE(fs::exists(folder.Path() / "home/.config/qv5318")) << c.name;
    }
}

// Root with another user's HOME (sudo -E) would leave root's files there: set refuses.
TEST_F(PortsTool, SetAsRootWithAnotherUsersHomeRefuses) {
    // The home folder has to exist, since its owner is what the check looks at.
    fs::create_directories(folder.Path() / "home");
    const std::string home = (folder.Path() / "home").string();
    // The fixture made the effective user the administrator. Naming the same user as the one who
    // runs the tool plays the part of root without needing its rights.
    context.trust.user = context.trust.administrator; // root runs it
    // Every path is reported as it is on disk except the home folder, whose owner is replaced. The
    // path is captured by value because the function stays in the context, which outlives the
    // local string.
    context.trust.facts = [home](const std::string& path) {
        qv5318::PathFacts facts = qv5318::StatFacts(path);
        if (path == home) {
            facts.owner = 2000000042; // the user whose HOME it is
        }
        return facts;
    };
    const ToolRun run = Tool({"set", "ASRL1", (fake.DevRoot() / "ttyS0").string()});
    EXPECT_EQ(run.status, 1);
    // DescribeOwner supplies the part of the message that depends on who runs the tests.
    EXPECT_EQ(run.err, "qv5318-ports: not writing ~/.config/qv5318/ports.conf: HOME " + home +
                           " belongs to uid 2000000042, not to " +
                           qv5318::DescribeOwner(context.trust.administrator) +
                           ", who runs this. Run qv5318-ports set without sudo, or set the "
                           "system's file /etc/qv5318/ports.conf on purpose (as root, the file "
                           "and its folders would be root's, and its user could not change "
                           "them).\n");
    EXPECT_FALSE(fs::exists(folder.Path() / "home/.config"));
}

// Folders set makes are the user's alone whatever the umask, so the driver trusts the file.
TEST_F(PortsTool, SetMakesFoldersOnlyTheUserMayWrite) {
    // With an umask of 0 nothing is taken away from the mode a folder is made with, so the 0700
    // found below can come only from the tool. The umask belongs to the whole process and is put
    // back right after the run, before a failed ASSERT could leave the test.
    const mode_t saved = ::umask(0);
    const ToolRun run = Tool({"set", "ASRL1", (fake.DevRoot() / "ttyS0").string()}); // exists
    ::umask(saved);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The list begins with the home folder itself, which does not exist before the run either, so
    // set makes all three levels.
    for (const char* made : {"home", "home/.config", "home/.config/qv5318"}) {
        struct stat info {};
        ASSERT_EQ(::stat((folder.Path() / made).c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
    }
}

// ---- usage

struct UsageCase {
    std::vector<std::string> arguments;
    int status;
    const char* errStart; // after "qv5318-ports: "; empty: nothing on stderr
};

TEST_F(PortsTool, UsageErrorsExitWithTwoAndPointAtHelp) {
    // Some rows look almost right: "--baud=9600," ends in an empty entry, 9601 is one off a
    // standard rate, and ",9600" has a rate but no device. An option without its value gets the
    // same message as one with a bad value.
    for (const UsageCase& c : {
             UsageCase{{}, 2, "a command is missing"},
             UsageCase{{"probe"}, 2, "unknown command \"probe\""},
             UsageCase{{"list", "extra"}, 2, "list takes no arguments"},
             UsageCase{{"find", "--baud", "9601"}, 2, "--baud needs standard rates"},
             UsageCase{{"find", "--baud=9600,"}, 2, "--baud needs standard rates"},
             UsageCase{{"find", "--baud"}, 2, "--baud needs standard rates"},
             UsageCase{{"find", "--timeout=0"}, 2, "--timeout needs milliseconds"},
             UsageCase{{"find", "-x"}, 2, "find has no option \"-x\""},
             UsageCase{{"set", "ASRL1"}, 2, "set takes ASRLn and DEVICE[,BAUD]"},
             UsageCase{{"set", "ASRL0", "/dev/ttyS0"}, 2, "\"ASRL0\" is not ASRLn"},
             UsageCase{{"set", "COM1", "/dev/ttyS0"}, 2, "\"COM1\" is not ASRLn"},
             UsageCase{{"set", "ASRL1", ",9600"}, 2, "set needs a device"},
             UsageCase{{"set", "ASRL1", "/dev/ttyS0,96000"}, 2, "baud rate \"96000\" is not"},
             UsageCase{{"show", "ASRL1"}, 2, "show takes no arguments"},
             UsageCase{{"set", "ASRL1", "socket://lab-pi"},
                       2,
                       "set: \"socket://lab-pi\" has no port after the host; write "
                       "socket://HOST:PORT[,BAUD] (an IPv6 address in brackets)"},
             UsageCase{{"set", "ASRL1", "telnet://lab-pi:23"},
                       2,
                       "set: \"telnet://lab-pi:23\" is not a line this driver opens"},
             UsageCase{{"set", "ASRL1", "socket://0.0.0.0:4001"},
                       2,
                       "set: \"socket://0.0.0.0:4001\" has \"0.0.0.0\" for a host, which is no "
                       "single host"},
             UsageCase{{"find", "telnet://lab-pi:23"},
                       2,
                       "find: \"telnet://lab-pi:23\" is not a line find asks; write "
                       "socket://HOST:PORT or rfc2217://HOST:PORT"},
             UsageCase{{"find", "rfc2217://lab-pi"},
                       2,
                       "find: \"rfc2217://lab-pi\" has no port after the host; write HOST:PORT"},
             UsageCase{{"set", "ASRL1", "/dev/ttyS0,timeout=2h"},
                       2,
                       "set: \"/dev/ttyS0,timeout=2h\" has timeout \"2h\"; write timeout=MS"},
         }) {
        const ToolRun run = Tool(c.arguments);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.arguments);
        EXPECT_TRUE(run.err.starts_with(std::string("qv5318-ports: ") + c.errStart)) << run.err;
        // The hint must be the very end of the output, so nothing may be printed after it.
        EXPECT_TRUE(run.err.ends_with("\nTry 'qv5318-ports --help' for more information.\n"))
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(UserFile())) << "a usage error writes nothing";
}

TEST(PortsFileEdit, SetAliasLineKeepsEverythingElse) {
    // The file before, the number of the port, and the file after. The value is the letter V
    // throughout, because SetAliasLine is tested here on text alone, without any file or device.
    struct Case {
        const char* before;
        int number;
        const char* after;
    };
    // ASRL10 must not be taken for ASRL1, a line in a comment is not the port's line, and a line
    // that makes no sense stays. A replaced line ends in a plain line feed, while the one after it
    // keeps its CR LF. The byte order mark is a literal of its own because the A of ASRL1 is a hex
    // digit and would be read as part of the escape before it.
    for (const Case& c : {
             Case{"", 1, "ASRL1 = V\n"},
             Case{"# only\n", 1, "# only\nASRL1 = V\n"},
             Case{"ASRL2 = x", 1, "ASRL2 = x\nASRL1 = V\n"}, // no final LF before
             Case{"ASRL1=x\r\nASRL2=y\r\n", 1, "ASRL1 = V\nASRL2=y\r\n"},
             Case{"ASRL10 = x\nASRL1 = y # keep\n", 1, "ASRL10 = x\nASRL1 = V  # keep\n"},
             Case{"trace = /t\n# ASRL1 = old\n", 1, "trace = /t\n# ASRL1 = old\nASRL1 = V\n"},
             Case{"bad line\nASRL1 = y\n", 1, "bad line\nASRL1 = V\n"},
             // A byte order mark stays in front and is not part of the first line.
             Case{"\xEF\xBB\xBF"
                  "ASRL1 = y\nASRL2 = z\n",
                  1,
                  "\xEF\xBB\xBF"
                  "ASRL1 = V\nASRL2 = z\n"},
             Case{"\xEF\xBB\xBF", 1,
                  "\xEF\xBB\xBF"
                  "ASRL1 = V\n"},
         }) {
        EXPECT_EQ(qv5318_ports::SetAliasLine(c.before, c.number, "V"), c.after) << c.before;
    }
}

} // namespace
