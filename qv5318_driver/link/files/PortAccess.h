// Whether this user may open a device, as the kernel decides from its owner, group and mode, and
// what would let them: the driver's "no permission" message and qv5318-ports' list both say it.
// And whether a terminal is the system console, which neither opens unless told to.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qv5318 {

// Who is asking: the process's user and groups, and the groups the account is in (which a new
// login would have).
struct UserGroups {
    uid_t uid = 0;
    std::string userName;
    std::vector<gid_t> loginGroups;
    std::vector<gid_t> accountGroups;
};

UserGroups ProcessUserGroups();

// The account name of `uid`, or empty when it has none.
std::string UserNameOf(uid_t uid);
// "bob (uid 1001)", or "uid 4242" for an owner without an account; safe for a message.
std::string DescribeOwner(uid_t uid);

struct PortAccess {
    bool mayOpen = false;
    std::string group;            // the device's group
    bool groupMayOpen = false;    // the group has read and write permission
    bool groupNeedsLogin = false; // the account is in the group, this login not yet
    std::string problem;          // when the device cannot be examined at all
};

// From the device's owner, group and mode, as the kernel would decide for `user`.
PortAccess CheckAccess(const std::string& device, const UserGroups& user);

// For a device `user` may not open: what would let them, e.g. "join group dialout (as root:
// adduser alice dialout), then log in again"; or the reason the device cannot be examined.
std::string AccessAdvice(const PortAccess& access, const UserGroups& user);

// The driver's reason when opening `device` was refused; `namedBy` (what named the device, or
// empty) comes last, so that a message cut to its size keeps the advice.
std::string NoPermissionText(const std::string& device, const std::string& namedBy,
                             const PortAccess& access, const UserGroups& user);

// Where the kernel tells its consoles: /proc/consoles and sysfs (class/tty/NAME/console, and
// class/tty/console/active). Tests hand in a fake file and tree.
struct ConsoleSources {
    std::string consolesFile = "/proc/consoles";
    std::string sysRoot = "/sys";
};

// When `device` ("/dev/ttyS0") is a system console (the kernel writes its messages there, and a
// login prompt may read it): which source says so, "/proc/consoles" or "sysfs" (also for the
// files a test hands in). Reads only those files, never the device.
std::optional<std::string> SystemConsoleSource(const std::string& device,
                                               const ConsoleSources& sources);

} // namespace qv5318
