// The "no permission" message says what would let this user open the port, from the device's
// own group, instead of guessing one.
#include "PortAccess.h"

#include <QV5318.h>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using qv5318::PortAccess;
using qv5318::UserGroups;

PortAccess Refused(std::string group, bool groupMayOpen, bool groupNeedsLogin = false) {
    PortAccess access;
    access.group = std::move(group);
    access.groupMayOpen = groupMayOpen;
    access.groupNeedsLogin = groupNeedsLogin;
    return access;
}

TEST(NoPermission, SaysWhatWouldLetTheUserOpenTheDevice) {
    UserGroups alice;
    alice.userName = "alice";
    struct Case {
        const char* name;
        PortAccess access;
        std::string expected;
    };
    for (const Case& c : {
             Case{"not in the group", Refused("uucp", true),
                  "No permission to open /dev/ttyUSB0: join group uucp (as root: adduser alice "
                  "uucp), "
                  "then log in again. (QV5318_ASRL1)"},
             Case{"in the group since this login", Refused("dialout", true, true),
                  "No permission to open /dev/ttyUSB0: you are in group dialout, but this login is "
                  "not yet; log out and in again. (QV5318_ASRL1)"},
             Case{"not even the group may", Refused("root", false),
                  "No permission to open /dev/ttyUSB0: not even its group root may open it; ask "
                  "the administrator. (QV5318_ASRL1)"},
         }) {
        EXPECT_EQ(qv5318::NoPermissionText("/dev/ttyUSB0", "QV5318_ASRL1", c.access, alice),
                  c.expected)
            << c.name;
    }
    UserGroups nameless;
    EXPECT_NE(qv5318::NoPermissionText("/dev/ttyUSB0", "", Refused("uucp", true), nameless)
                  .find("adduser $USER uucp"),
              std::string::npos);
}

TEST(NoPermission, IsWhatAnOpenThatTheKernelRefusesReports) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may open any device";
    }
    char path[] = "/tmp/pyrova-no-permission-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::chmod(path, 0600 & ~S_IRUSR & ~S_IWUSR), 0);
    ASSERT_EQ(::setenv("QV5318_ASRL78", path, 1), 0);
    ViSession session = VI_NULL;
    const ViStatus status = QV5318_InitWithOptions("ASRL78::INSTR", VI_TRUE, VI_TRUE, "", &session);
    ::unsetenv("QV5318_ASRL78");
    ::unlink(path);
    ASSERT_EQ(status, VI_ERROR_RSRC_BUSY);
    ViChar message[256] = {};
    QV5318_error_message(VI_NULL, status, message);
    const std::string text = message;
    // What happened, then what would let the user open it, then the device.
    EXPECT_EQ(text.rfind("QV5318: You may not open the serial port. Not even its group ", 0), 0u)
        << text;
    EXPECT_NE(text.find(std::string("ask the administrator. It is ") + path), std::string::npos)
        << text;
}

// Sessions open from several threads, and each refused open asks who the user is. A thread
// sanitizer build reports the race when the lookups share the C library's static results.
TEST(NoPermission, ThreadsAskingAtOnceGetTheSameAnswer) {
    const UserGroups expectedUser = qv5318::ProcessUserGroups();
    const PortAccess expected = qv5318::CheckAccess("/dev/null", expectedUser);
    std::vector<std::thread> threads;
    std::atomic<int> different{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const UserGroups user = qv5318::ProcessUserGroups();
                const PortAccess access = qv5318::CheckAccess("/dev/null", user);
                different += user.userName != expectedUser.userName ||
                             user.accountGroups != expectedUser.accountGroups ||
                             access.group != expected.group;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(different, 0);
}

} // namespace
