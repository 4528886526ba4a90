/*
 * Decides from a device's owner, group and mode bits whether a user may open it, and turns a
 * refusal into advice. ProcessUserGroups gathers the identity, CheckAccess compares it with what
 * stat reports, and AccessAdvice and NoPermissionText put that result into words, so they need the
 * result computed for the same user. Account and group names come through LookUp, whose buffer
 * must outlive the entry it fills. Separately, SystemConsoleSource matches a terminal's name
 * against the kernel's console lists.
 */
#include "PortAccess.h"

#include "DetailText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qv5318 {
namespace {

bool Contains(const std::vector<gid_t>& groups, gid_t gid) {
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// Runs a getpwuid_r-like `lookup(entry, buffer, size, found)` with a buffer that grows while it is
// too small; the strings of `entry` live in `buffer`. The reentrant forms: sessions of several
// threads may ask at once, and getpwuid and getgrgid each keep one static result.
template <class Entry, class Lookup>
bool LookUp(std::vector<char>& buffer, Entry& entry, const Lookup& lookup) {
    // Doubling from 1024 reaches this limit after ten steps. The lookup is still tried at 1 MiB,
    // and a further ERANGE there ends the loop as a failure.
    constexpr std::size_t kLargestBuffer = 1 << 20;
    buffer.resize(1024);
    Entry* found = nullptr;
    int error = 0;
    while ((error = lookup(&entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < kLargestBuffer) {
        buffer.resize(buffer.size() * 2);
    }
    // An id without an entry gives error 0 with `found` still null, so both are checked.
    return error == 0 && found != nullptr;
}

std::string GroupName(gid_t gid) {
    std::vector<char> buffer;
    group entry{};
    if (LookUp(buffer, entry, [gid](group* e, char* b, std::size_t n, group** found) {
            return ::getgrgid_r(gid, e, b, n, found);
        })) {
        return Printable(entry.gr_name, 32);
    }
    return std::to_string(gid);
}

// The blank-separated words of a small file (the first of each line only, if asked), up to 256
// lines; none when it is missing.
std::vector<std::string> Words(const std::string& path, bool firstOfEachLine) {
    std::ifstream in(path);
    std::vector<std::string> words;
    std::string line;
    // Blank lines count towards the 256 although they add no word.
    for (int count = 0; count < 256 && std::getline(in, line); ++count) {
        std::istringstream fields(line);
        for (std::string word; fields >> word;) {
            words.push_back(word);
            if (firstOfEachLine) {
                break;
            }
        }
    }
    return words;
}

bool Contains(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

} // namespace

std::string UserNameOf(uid_t uid) {
    std::vector<char> buffer;
    passwd entry{};
    if (LookUp(buffer, entry, [uid](passwd* e, char* b, std::size_t n, passwd** found) {
            return ::getpwuid_r(uid, e, b, n, found);
        })) {
        // Copied into the returned string here, because pw_name points into `buffer`, which ends
        // with this function.
        return entry.pw_name;
    }
    return "";
}

std::string DescribeOwner(uid_t uid) {
    const std::string name = Printable(UserNameOf(uid), 32);
    const std::string number = "uid " + std::to_string(uid);
    return name.empty() ? number : name + " (" + number + ")";
}

UserGroups ProcessUserGroups() {
    UserGroups user;
    // The effective ids, since file access is judged by them and not by the real ids.
    user.uid = ::geteuid();
    // getgroups need not list the effective group, so it is added by itself. A duplicate does no
    // harm, as the list is only searched.
    user.loginGroups.push_back(::getegid());
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, groups.data());
        // A failed second call returns -1, which becomes an empty list instead of a huge size.
        groups.resize(static_cast<std::size_t>(std::max(got, 0)));
        user.loginGroups.insert(user.loginGroups.end(), groups.begin(), groups.end());
    }
    std::vector<char> buffer;
    passwd entry{};
    if (LookUp(buffer, entry, [&user](passwd* e, char* b, std::size_t n, passwd** found) {
            return ::getpwuid_r(user.uid, e, b, n, found);
        })) {
        const passwd* account = &entry;
        user.userName = account->pw_name;
        int size = 64;
        std::vector<gid_t> groups(static_cast<std::size_t>(size));
        // When the array is too small, getgrouplist returns -1 and writes the needed count to
        // `size`: with 70 groups the call at 64 fails and the next has room. On success `size` is
        // the actual count, to which the array is then cut.
        while (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &size) < 0) {
            groups.resize(static_cast<std::size_t>(size));
        }
        groups.resize(static_cast<std::size_t>(size));
        user.accountGroups = std::move(groups);
    }
    return user;
}

PortAccess CheckAccess(const std::string& device, const UserGroups& user) {
    PortAccess access;
    struct stat info {};
    // stat follows symbolic links, so a link to a device is judged by the device's own owner and
    // mode.
    if (::stat(device.c_str(), &info) != 0) {
        access.problem = std::strerror(errno);
        return access;
    }
    access.group = GroupName(info.st_gid);
    constexpr mode_t kUserRw = S_IRUSR | S_IWUSR;
    constexpr mode_t kGroupRw = S_IRGRP | S_IWGRP;
    constexpr mode_t kOtherRw = S_IROTH | S_IWOTH;
    // Both bits are needed: mode 0660 passes, while 0640 lets the group read but not write and
    // fails.
    access.groupMayOpen = (info.st_mode & kGroupRw) == kGroupRw;
    // The kernel's order: the owner's bits for the owner, the group's for a member, else other's.
    if (user.uid == 0) {
        access.mayOpen = true;
    } else if (user.uid == info.st_uid) {
        // The first matching class decides alone: an owner without read and write is refused even
        // where the group's bits would allow it.
        access.mayOpen = (info.st_mode & kUserRw) == kUserRw;
    } else if (Contains(user.loginGroups, info.st_gid)) {
        access.mayOpen = access.groupMayOpen;
    } else {
        access.mayOpen = (info.st_mode & kOtherRw) == kOtherRw;
        // Set only when the account database lists the group but the running process lacks it,
        // which is what a new login cures.
        access.groupNeedsLogin = Contains(user.accountGroups, info.st_gid);
    }
    return access;
}

// The order matters: without a successful stat there is no group to name, and joining or logging
// in again is no use while the group itself lacks permission.
std::string AccessAdvice(const PortAccess& access, const UserGroups& user) {
    if (!access.problem.empty()) {
        return access.problem;
    }
    if (!access.groupMayOpen) {
        return "not even its group " + access.group + " may open it; ask the administrator";
    }
    if (access.groupNeedsLogin) {
        return "you are in group " + access.group +
               ", but this login is not yet; log out and in again";
    }
    const std::string who = user.userName.empty() ? "$USER" : Printable(user.userName, 32);
    return "join group " + access.group + " (as root: adduser " + who + " " + access.group +
           "), then log in again";
}

std::string NoPermissionText(const std::string& device, const std::string& namedBy,
                             const PortAccess& access, const UserGroups& user) {
    std::string text = "No permission to open " + device + ": " + AccessAdvice(access, user) + ".";
    if (!namedBy.empty()) {
        text += " (" + namedBy + ")";
    }
    return text;
}

std::optional<std::string> SystemConsoleSource(const std::string& device,
                                               const ConsoleSources& sources) {
    namespace fs = std::filesystem;
    std::vector<std::string> names{fs::path(device).filename().string()};
    std::error_code error;
    // The error_code form keeps a missing device from throwing; the name as given is then the only
    // one tried. A link such as /dev/modem to ttyS0 adds the second name.
    const fs::path real = fs::canonical(device, error);
    if (!error && real.filename() != names.front()) {
        names.push_back(real.filename().string());
    }
    // "ttyS0                -W- (EC Np a)    4:64": the terminal's name first on each line.
    const std::vector<std::string> consoles = Words(sources.consolesFile, true);
    const fs::path ttys = fs::path(sources.sysRoot) / "class/tty";
    const std::vector<std::string> active = Words((ttys / "console/active").string(), false);
    for (const std::string& name : names) {
        if (name.empty()) {
            // An empty name, as from a path ending in '/', would make the path below point at
            // class/tty/console.
            continue;
        }
        if (Contains(consoles, name)) {
            return std::string("/proc/consoles"); // what it stands for, also when a test's file
        }
        // `active` may hold several names on one line, so its words are all read. The terminal's
        // own file must give exactly "Y"; a missing file gives no words and does not match.
        if (Contains(active, name) ||
            Words((ttys / name / "console").string(), true) == std::vector<std::string>{"Y"}) {
            return std::string("sysfs");
        }
    }
    return std::nullopt;
}

} // namespace qv5318
