// QV5318_InitWithOptions with the system's ports.conf and the default devices moved into a
// private folder (the driver's test hooks), below a private user file.
#include "PortAliases.h"
#include "SimulatorProcess.h"
#include "TempFolder.h"

#include <QV5318.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

using test_files::TempFolder;

std::string Message(ViStatus status) {
    char text[QV5318_ERROR_MESSAGE_SIZE];
    QV5318_error_message(VI_NULL, status, text);
    return text;
}

// A private folder with a name about as short as /dev.
struct ShortFolder {
    ShortFolder() {
        if (::mkdtemp(path.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed for " + path);
        }
    }
    ~ShortFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ShortFolder(const ShortFolder&) = delete;
    ShortFolder& operator=(const ShortFolder&) = delete;
    std::string path = "/tmp/qvXXXXXX";
};

class SystemPortsFile : public testing::Test {
protected:
    SystemPortsFile() {
        ::setenv("HOME", (folder.Path() / "home").c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("QV5318_ASRL7");
        ::unsetenv("QV5318_TRACE");
        qv5318::SetSystemPortsFile(systemFile);
        qv5318::SetDefaultDevices(defaultDevices);
        // The "system" file is the test's own, in a private folder under /tmp.
        qv5318::TrustRules rules = qv5318::ProcessTrustRules();
        rules.administrator = rules.user;
        rules.top = folder.Path().string();
        qv5318::SetTrustRules(rules);
        // No console but the one a test names: the machine's own must not decide.
        qv5318::SetConsoleSources(
            qv5318::ConsoleSources{consoles, (folder.Path() / "sys").string()});
    }
    ~SystemPortsFile() override {
        qv5318::SetSystemPortsFile(qv5318::kSystemPortsFile);
        qv5318::SetDefaultDevices("/dev/ttyS");
        qv5318::SetTrustRules(std::nullopt);
        qv5318::SetConsoleSources(std::nullopt);
    }

    ViStatus Open(const char* options = "") {
        ViSession session = VI_NULL;
        const ViStatus status =
            QV5318_InitWithOptions("ASRL7::INSTR", VI_TRUE, VI_FALSE, options, &session);
        if (session != VI_NULL) {
            QV5318_close(session);
        }
        return status;
    }

    // Under /tmp whatever TMPDIR says: the messages name these files, and a long TMPDIR would
    // make them longer than the system's own /etc/qv5318/ports.conf ever makes them.
    TempFolder folder{"/tmp"};
    // The default devices stand in for /dev/ttyS: a path about as short as that whatever TMPDIR
    // says, so that the messages are as long as a user's are.
    ShortFolder devices;
    std::string systemFile = (folder.Path() / "etc/qv5318/ports.conf").string();
    std::string defaultDevices = devices.path + "/S";
    std::string consoles = (folder.Path() / "consoles").string();
};

TEST_F(SystemPortsFile, NamesThePortBelowTheUserFile) {
    folder.Write("etc/qv5318/ports.conf", "ASRL7 = /dev/qv5318-system\n");
    EXPECT_EQ(Open(), VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(Message(VI_ERROR_RSRC_NFOUND)
                  .find("/dev/qv5318-system does not exist. (ASRL7 in " + systemFile + ", line 1)"),
              std::string::npos)
        << Message(VI_ERROR_RSRC_NFOUND);

    folder.Write("home/.config/qv5318/ports.conf", "\n\nasrl7::instr = /dev/qv5318-user\n");
    EXPECT_EQ(Open(), VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(Message(VI_ERROR_RSRC_NFOUND)
                  .find("/dev/qv5318-user does not exist. (ASRL7 in ~/.config/qv5318/ports.conf, "
                        "line 3)"),
              std::string::npos)
        << Message(VI_ERROR_RSRC_NFOUND);
}

TEST_F(SystemPortsFile, ABadSystemLineFailsEveryOpen) {
    folder.Write("home/.config/qv5318/ports.conf", "ASRL7 = /dev/qv5318-user\n");
    folder.Write("etc/qv5318/ports.conf", "# site\nASRL3 = /dev/ttyS2,\n");
    EXPECT_EQ(Open(), VI_ERROR_INV_RSRC_NAME);
    EXPECT_NE(Message(VI_ERROR_INV_RSRC_NAME)
                  .find(systemFile + ", line 2: ASRL3 = \"/dev/ttyS2,\" has baud rate \"\""),
              std::string::npos)
        << Message(VI_ERROR_INV_RSRC_NAME);
}

// The default port opens, but something else answers there: the message says how to pick
// another port, and the defaults' own message how to name one.
TEST_F(SystemPortsFile, AWrongDefaultPortSaysHowToPickAnother) {
    EXPECT_EQ(Open(), VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(Message(VI_ERROR_RSRC_NFOUND)
                  .find(defaultDevices + "6 does not exist. (ASRL7's default; ASRL7 = DEVICE in "
                                         "~/.config/qv5318/ports.conf or QV5318_ASRL7=DEVICE "
                                         "picks another)"),
              std::string::npos)
        << Message(VI_ERROR_RSRC_NFOUND);

    sim_harness::SimulatorProcess other({"--idn-model", "XZ-90"});
    std::filesystem::create_symlink(other.PtyPath(), defaultDevices + "6");
    EXPECT_EQ(Open(), IVI_ERROR_ID_QUERY_FAILED);
    const std::string message = Message(IVI_ERROR_ID_QUERY_FAILED);
    EXPECT_TRUE(message.ends_with("answered *IDN? with \"QVLABS,XZ-90,SIM005318,1.0.0\". It is "
                                  "ASRL7's default; qv5318-ports set ASRL7 DEVICE picks another."))
        << message;
}

// A user file far from HOME is cut in its middle: the message still ends with how to pick
// another port, and keeps the file's start and its end.
TEST_F(SystemPortsFile, ALongUserFileLeavesRoomForHowToPickAnother) {
    const std::filesystem::path config = folder.Path() / "a config home" / std::string(150, 'c');
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(Open(), VI_ERROR_RSRC_NFOUND);
    const std::string message = Message(VI_ERROR_RSRC_NFOUND);
    EXPECT_TRUE(message.ends_with("/qv5318/ports.conf or QV5318_ASRL7=DEVICE picks another)"))
        << message;
    EXPECT_NE(message.find(defaultDevices +
                           "6 does not exist. (ASRL7's default; ASRL7 = DEVICE "
                           "in " +
                           config.string().substr(0, 8)),
              std::string::npos)
        << message;
}

// The hint to pick another port goes in whole or not at all: a message of 255 characters holds
// it, one that would take 256 (no room for the terminating NUL) leaves it out rather than lose
// its last character. The model's name sets the length to either side of the limit.
TEST_F(SystemPortsFile, TheOtherPortHintFitsWholeOrNotAtAll) {
    const std::string hint = " It is ASRL7's default; qv5318-ports set ASRL7 DEVICE picks another.";
    const auto messageFor = [&](const std::string& model) {
        sim_harness::SimulatorProcess other({"--idn-model", model});
        std::filesystem::remove(defaultDevices + "6");
        std::filesystem::create_symlink(other.PtyPath(), defaultDevices + "6");
        EXPECT_EQ(Open(), IVI_ERROR_ID_QUERY_FAILED);
        return Message(IVI_ERROR_ID_QUERY_FAILED);
    };
    const std::string shortModel = "XZ";
    const std::string measured = messageFor(shortModel);
    ASSERT_TRUE(measured.ends_with(hint)) << measured;
    // The length the message has with the hint for a model of `n` characters.
    const std::size_t fixed = measured.size() - shortModel.size();
    const std::size_t limit = QV5318_ERROR_MESSAGE_SIZE - 1;
    ASSERT_LT(fixed, limit) << measured;
    for (const std::size_t total : {limit, limit + 1}) {
        const std::string model(total - fixed, 'Q');
        const std::string message = messageFor(model);
        if (total <= limit) {
            EXPECT_TRUE(message.ends_with(hint)) << message;
        } else {
            EXPECT_EQ(message.find(" It is ASRL7"), std::string::npos) << message;
            EXPECT_TRUE(message.ends_with(model + ",SIM005318,1.0.0\".")) << message;
        }
    }
}

// A default port that is the system console is not even opened: nothing reaches it and its
// settings stay as they were. The message says how to pick the instrument's port.
TEST_F(SystemPortsFile, ADefaultConsoleIsNeitherOpenedNorChanged) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string console = ::ptsname(master);
    const int line = ::open(console.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(line, &before), 0);
    std::filesystem::create_symlink(console, defaultDevices + "6");
    folder.Write("consoles", "tty0 -WU (E p ) 4:1\nS6 -W- (EC p a) 4:64\n");

    EXPECT_EQ(Open(), VI_ERROR_RSRC_NFOUND);
    EXPECT_TRUE(Message(VI_ERROR_RSRC_NFOUND)
                    .ends_with(defaultDevices + "6 (ASRL7's default) is the system console; "
                                                "not opened. Run qv5318-ports find, then "
                                                "qv5318-ports set ASRL7 DEVICE (/proc/consoles)."))
        << Message(VI_ERROR_RSRC_NFOUND);
    char byte = 0;
    EXPECT_LT(::read(master, &byte, 1), 0) << "nothing was written to the console";
    termios after{};
    ASSERT_EQ(::tcgetattr(line, &after), 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

    // Named by the variable, it is the user's choice, and opened.
    ::setenv("QV5318_ASRL7", (defaultDevices + "6").c_str(), 1);
    EXPECT_EQ(Open("DriverSetup=Timeout=100"), VI_ERROR_TMO);
    ::unsetenv("QV5318_ASRL7");
    ::close(line);
    ::close(master);
}

} // namespace
