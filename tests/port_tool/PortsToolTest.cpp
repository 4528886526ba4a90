// qv5318-ports run in-process: list against a fake sysfs, find against simulated instruments on
// pseudo-terminals, set and show against files in a private folder.
#include "PortsTool.h"

#include "FakeSystem.h"
#include "PortAliases.h"
#include "PortsFileEdit.h"
#include "SerialTransport.h"
#include "SimulatorProcess.h"
#include "TempFolder.h"

#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using port_tool_test::FakeSystem;
using port_tool_test::ReadText;
using port_tool_test::TempFolder;
using qv5318_ports::RunPortsTool;
using qv5318_ports::ToolContext;
using sim_harness::SimulatorProcess;
namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class PortsTool : public testing::Test {
protected:
    PortsTool() {
        context.environment = {{"HOME", (folder.Path() / "home").string()}};
        context.sysRoot = fake.SysRoot();
        context.devRoot = fake.DevRoot();
        context.systemFile = (folder.Path() / "etc/ports.conf").string();
        // Someone who owns nothing here and is in no group yet.
        struct stat info {};
        ::stat(fake.DevRoot().c_str(), &info);
        context.user.uid = info.st_uid + 4242;
        context.user.userName = "alice";
    }

    ToolRun Tool(const std::vector<std::string>& arguments) {
        std::ostringstream out;
        std::ostringstream err;
        ToolContext run = context;
        run.out = &out;
        run.err = &err;
        const int status = RunPortsTool(arguments, run);
        return ToolRun{status, out.str(), err.str()};
    }
    std::string UserFile() const {
        return (folder.Path() / "home/.config/qv5318/ports.conf").string();
    }
    std::string DevGroupName() const {
        return qv5318_ports::CheckAccess((fake.DevRoot() / "ttyS0").string(), context.user).group;
    }

    TempFolder folder;
    FakeSystem fake{folder};
    ToolContext context;
};

// ---- list

TEST_F(PortsTool, ListsRealUartsAndUsbPortsInOrderWithWhoMayOpenThem) {
    ::chmod((fake.DevRoot() / "ttyUSB0").c_str(), 0666);
    ::chmod((fake.DevRoot() / "ttyACM0").c_str(), 0600);
    const std::string dev = fake.DevRoot().string();
    const std::string group = DevGroupName();
    const std::string join =
        "no: join group " + group + " (as root: adduser alice " + group + "), then log in again";
    const ToolRun run = Tool({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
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
        fake.AddPlatformPort(name);
    }
    const ToolRun run = Tool({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> usb;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(fake.DevRoot().string() + "/ttyUSB")) {
            usb.push_back(line.substr(fake.DevRoot().string().size() + 1));
        }
    }
    EXPECT_EQ(usb, (std::vector<std::string>{"ttyUSB0", "ttyUSB007", "ttyUSB9", "ttyUSB10",
                                             "ttyUSB18446744073709551616",
                                             "ttyUSB99999999999999999999"}));
}

TEST_F(PortsTool, ListWithoutPortsSaysSo) {
    context.sysRoot = folder.Path() / "empty-sys";
    const ToolRun run = Tool({"list"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "No serial ports (ttyS with a UART, ttyUSB, ttyACM) found.\n");
}

struct AccessCase {
    const char* name;
    mode_t mode;
    bool owner;     // the user owns the device
    bool inLogin;   // this login is in the device's group
    bool inAccount; // the account is (a new login would be)
    bool root;
    const char* start; // of DescribeAccess's text
};

TEST_F(PortsTool, AccessFollowsOwnerGroupAndOtherBits) {
    const std::string device = (fake.DevRoot() / "ttyS0").string();
    struct stat info {};
    ::stat(device.c_str(), &info);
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
        user.uid = c.root ? 0 : (c.owner ? info.st_uid : info.st_uid + 4242);
        if (!c.root && info.st_uid == 0 && c.owner) {
            // Running as root, the owner is root: root reads anything, which is another row.
            continue;
        }
        user.userName = "alice";
        if (c.inLogin) {
            user.loginGroups.push_back(info.st_gid);
        }
        if (c.inAccount) {
            user.accountGroups.push_back(info.st_gid);
        }
        const std::string text =
            qv5318_ports::DescribeAccess(qv5318_ports::CheckAccess(device, user), user);
        EXPECT_TRUE(text.starts_with(c.start)) << c.name << ": " << text;
    }
    const qv5318_ports::UserGroups anyone;
    EXPECT_EQ(qv5318_ports::DescribeAccess(
                  qv5318_ports::CheckAccess((fake.DevRoot() / "missing").string(), anyone), anyone),
              "no: No such file or directory");
}

// ---- find

TEST_F(PortsTool, FindNamesTheInstrumentAmongTheDevicesGiven) {
    SimulatorProcess qv5318({});
    SimulatorProcess other({"--idn-model", "XZ-90"});
    SimulatorProcess silent({"--silent"});
    SimulatorProcess garbage({"--garbage"});
    const ToolRun run =
        Tool({"find", "--timeout=5000", qv5318.LinkPath(), other.LinkPath(), silent.LinkPath(),
              garbage.LinkPath(), "/dev/null", "/dev/qv5318-missing"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "QV5318 serial SIM005318 at " + qv5318.LinkPath() + " 9600 baud\n");
    for (const std::string& note : {
             other.LinkPath() + " at 9600 baud: a \"XZ-90\" by \"QVLABS\", not a QV5318\n",
             silent.LinkPath() + " at 9600 baud: no answer within 5000 ms\n",
             garbage.LinkPath() + " at 9600 baud: answered \"",
             std::string("skipped /dev/null is not a serial device.\n"),
             std::string("skipped /dev/qv5318-missing does not exist.\n"),
         }) {
        EXPECT_NE(run.err.find("qv5318-ports: " + note), std::string::npos) << note << run.err;
    }
}

TEST_F(PortsTool, FindSaysHowALineFailedWithoutATimeoutWhereNoneRanOut) {
    SimulatorProcess hangsUp({"--partial-then-hangup"});
    SimulatorProcess endless({"--endless-line"});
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
    const ToolRun run =
        Tool({"find", "--timeout=5000", qv5318.LinkPath(), qv5318.PtyPath(), qv5318.LinkPath()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "QV5318 serial SIM005318 at " + qv5318.LinkPath() + " 9600 baud\n");
    EXPECT_EQ(run.err, "qv5318-ports: " + qv5318.PtyPath() + " is " + qv5318.LinkPath() +
                           ", asked once\nqv5318-ports: " + qv5318.LinkPath() + " is " +
                           qv5318.LinkPath() + ", asked once\n");
}

TEST_F(PortsTool, FindFailsWhenNothingAnswersAndKeepsTheLineSettings) {
    SimulatorProcess silent({"--silent"});
    const int fd = ::open(silent.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(fd, &before), 0);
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
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

TEST_F(PortsTool, FindLeavesAPortInUseAlone) {
    SimulatorProcess sim({});
    qv5318::PortConfig port;
    port.device = sim.LinkPath();
    qv5318::SerialOpen held = qv5318::SerialTransport::Open(port);
    ASSERT_EQ(held.status, VI_SUCCESS) << held.detail;
    const ToolRun run = Tool({"find", sim.LinkPath()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("skipped " + sim.LinkPath() + " is in use by another"),
              std::string::npos)
        << run.err;
    // Nothing reached the instrument: the holder's own exchange is the first one.
    std::string line;
    ASSERT_TRUE(held.transport->Write("*IDN?\n", qv5318::Deadline::After(5s)).Ok());
    ASSERT_TRUE(held.transport->ReadLine(line, qv5318::Deadline::After(5s)).Ok());
    EXPECT_EQ(line, "QVLABS,QV5318,SIM005318,1.0.0");
    EXPECT_EQ(sim.Transcript().find("> *IDN?"), sim.Transcript().rfind("> *IDN?"))
        << sim.Transcript();
}

TEST_F(PortsTool, FindWithoutDevicesAsksEveryListedPortAndNamesItByItsById) {
    SimulatorProcess sim({});
    fake.PointDevice("ttyUSB0", sim.PtyPath());
    const ToolRun run = Tool({"find", "--timeout=5000"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "QV5318 serial SIM005318 at " + fake.AdapterById() + " 9600 baud\n");
    // The fake tree's other ports are plain files: not serial devices, so skipped. The console
    // is not even opened.
    EXPECT_NE(
        run.err.find("skipped " + (fake.DevRoot() / "ttyS2").string() + " is not a serial device."),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("qv5318-ports: skipped " + (fake.DevRoot() / "ttyS0").string() +
                           ", the system console (name it to ask it)\n"),
              std::string::npos)
        << run.err;
}

// ---- set

TEST_F(PortsTool, SetWritesANewFilePreferringTheById) {
    const ToolRun run = Tool({"set", "asrl2", (fake.DevRoot() / "ttyUSB0").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ASRL2 = " + fake.AdapterById() + " in ~/.config/qv5318/ports.conf\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadText(UserFile()), "ASRL2 = " + fake.AdapterById() + "\n");
    // The driver reads back what was written.
    const qv5318::OpenSettings settings =
        qv5318::LookUpOpenSettings(2, qv5318::SourcesFrom(
                                          [this](const std::string& name) {
                                              const auto found = context.environment.find(name);
                                              return found == context.environment.end()
                                                         ? std::nullopt
                                                         : std::optional(found->second);
                                          },
                                          context.systemFile));
    EXPECT_EQ(settings.lookup.port.device, fake.AdapterById());
    EXPECT_EQ(settings.lookup.source, qv5318::PortSource::UserFile);
}

TEST_F(PortsTool, SetReplacesOnlyItsLineAtomicallyKeepingCommentsAndPermissions) {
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
    const std::string gone = (folder.Path() / "pts/77").string();
    const ToolRun run = Tool({"set", "ASRL1::INSTR", gone + ", 19200"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "qv5318-ports: note: " + gone + " does not exist now\n");
    EXPECT_EQ(ReadText(UserFile()), "# bench 3\nASRL1 = " + gone +
                                        ",19200  # the old one\n\ntrace = ~/bench.trace\n"
                                        "ASRL3=/dev/ttyUSB3,115200\n");
    struct stat now {};
    ::stat(UserFile().c_str(), &now);
    EXPECT_NE(now.st_ino, old.st_ino) << "a new file renamed into place";
    EXPECT_EQ(now.st_mode & 07777, 0600u);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(fs::path(UserFile()).parent_path())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"ports.conf"}) << "no temporary file left";
}

TEST_F(PortsTool, SetWritesARelativeDeviceAsAnAbsolutePath) {
    EXPECT_EQ(Tool({"set", "ASRL6", "./pts/../qv5318-link,115200"}).status, 0);
    EXPECT_EQ(ReadText(UserFile()),
              "ASRL6 = " + (fs::current_path() / "qv5318-link").string() + ",115200\n");
}

TEST_F(PortsTool, SetThroughALinkReplacesTheFileItPointsAt) {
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
        const ToolRun run = Tool({"set", "ASRL1", device});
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
    std::vector<std::future<int>> runs;
    for (int n = 1; n <= kSets; ++n) {
        runs.push_back(std::async(std::launch::async, [this, n] {
            return Tool({"set", "ASRL" + std::to_string(n), "/dev/ttyS" + std::to_string(n)})
                .status;
        }));
    }
    for (std::future<int>& run : runs) {
        EXPECT_EQ(run.get(), 0);
    }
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
    EXPECT_TRUE(ReadText(UserFile()) == big) << "left as it was";

    // A link to something that is not a file: the new file must not be renamed onto it.
    fs::remove(UserFile());
    ::mkfifo((folder.Path() / "fifo").c_str(), 0600);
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
    folder.Write("home/.config/qv5318/ports.conf", "# mine\nASRL2 = /dev/ttyUSB0,115200\n");
    folder.Write("etc/ports.conf", "ASRL2 = /dev/hidden\nASRL4 = /dev/ttyACM0\n"
                                   "trace = /var/log/qv5318.trace\n");
    context.environment["QV5318_ASRL1"] = "/dev/pts/3";
    context.environment["QV5318_ASRL40"] = "/dev/pts/9,57600";
    const ToolRun run = Tool({"show"});
    EXPECT_EQ(run.status, 0) << run.err;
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
                  context.systemFile + ", line 3\n");
}

TEST_F(PortsTool, ShowFailsOnABadFileOrVariableNamingIt) {
    folder.Write("home/.config/qv5318/ports.conf", "ASRL1 = /dev/a\nASRL1 /dev/b\n");
    ToolRun run = Tool({"show"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "qv5318-ports: ~/.config/qv5318/ports.conf, line 2: \"ASRL1 /dev/b\" is "
                       "not NAME = VALUE. The driver opens no port until it is fixed.\n");

    fs::remove(UserFile());
    context.environment["QV5318_ASRL1"] = "/dev/a,7";
    run = Tool({"show"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qv5318-ports: QV5318_ASRL1 gives baud rate \"7\"; use a standard rate "
                       "such as 9600 or 115200.\n");
    EXPECT_TRUE(run.out.starts_with("ASRL1::INSTR  (unusable)")) << run.out;
}

// ---- usage

struct UsageCase {
    std::vector<std::string> arguments;
    int status;
    const char* errStart; // after "qv5318-ports: "; empty: nothing on stderr
};

TEST_F(PortsTool, UsageErrorsExitWithTwoAndPointAtHelp) {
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
         }) {
        const ToolRun run = Tool(c.arguments);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.arguments);
        EXPECT_TRUE(run.err.starts_with(std::string("qv5318-ports: ") + c.errStart)) << run.err;
        EXPECT_TRUE(run.err.ends_with("\nTry 'qv5318-ports --help' for more information.\n"))
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(UserFile())) << "a usage error writes nothing";
}

TEST(PortsFileEdit, SetAliasLineKeepsEverythingElse) {
    struct Case {
        const char* before;
        int number;
        const char* after;
    };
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
