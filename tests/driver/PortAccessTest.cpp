// The "no permission" message says what would let this user open the port, from the device's
// own group, instead of guessing one.
#include "PortAccess.h"

#include <QV5318.h>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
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

// What an open of a device this user may not open returns: its status and the driver's message.
struct RefusedOpen {
    ViStatus status = VI_SUCCESS;
    std::string path;
    std::string message;
};

RefusedOpen OpenAFileNobodyMayOpen() {
    RefusedOpen result;
    char path[] = "/tmp/pyrova-no-permission-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        result.message = "mkstemp failed";
        return result;
    }
    ::close(fd);
    ::chmod(path, 0);
    result.path = path;
    ::setenv("QV5318_ASRL78", path, 1);
    ViSession session = VI_NULL;
    result.status = QV5318_InitWithOptions("ASRL78::INSTR", VI_TRUE, VI_TRUE, "", &session);
    ::unsetenv("QV5318_ASRL78");
    ::unlink(path);
    ViChar message[256] = {};
    QV5318_error_message(VI_NULL, result.status, message);
    result.message = message;
    return result;
}

// Runs `open` as this user, or, for root (whom the kernel lets open anything), in a child that
// has become nobody as setpriv --reuid=nobody --regid=nogroup --clear-groups would make it,
// with nobody's home.
RefusedOpen AsAnOrdinaryUser(RefusedOpen (*open)()) {
    if (::geteuid() != 0) {
        return open();
    }
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return RefusedOpen{VI_SUCCESS, "", "pipe failed"};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        RefusedOpen result{VI_SUCCESS, "", "could not become nobody"};
        if (::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
            ::setresuid(uid, uid, uid) == 0) {
            // Nobody's own home, as a login would give it: root's is not for nobody to read.
            ::setenv("HOME", nobody != nullptr ? nobody->pw_dir : "/nonexistent", 1);
            ::unsetenv("XDG_CONFIG_HOME");
            result = open();
        }
        // Status, path and message, one a line.
        const std::string text =
            std::to_string(result.status) + "\n" + result.path + "\n" + result.message;
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    RefusedOpen result;
    const std::size_t first = text.find('\n');
    const std::size_t second = text.find('\n', first + 1);
    if (second == std::string::npos) {
        result.message = "the child as nobody said nothing: " + text;
        return result;
    }
    result.status = static_cast<ViStatus>(std::stol(text.substr(0, first)));
    result.path = text.substr(first + 1, second - first - 1);
    result.message = text.substr(second + 1);
    return result;
}

TEST(NoPermission, IsWhatAnOpenThatTheKernelRefusesReports) {
    const RefusedOpen open = AsAnOrdinaryUser(OpenAFileNobodyMayOpen);
    ASSERT_EQ(open.status, VI_ERROR_RSRC_BUSY) << open.message;
    // What happened, then what would let the user open it, then the device.
    EXPECT_EQ(
        open.message.rfind("QV5318: You may not open the serial port. Not even its group ", 0), 0u)
        << open.message;
    EXPECT_NE(open.message.find("ask the administrator. It is " + open.path), std::string::npos)
        << open.message;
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
