#include "SerialPorts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv5318_ports {
namespace fs = std::filesystem;
namespace {

constexpr const char* kKinds[] = {"ttyS", "ttyUSB", "ttyACM"};

std::string ReadAttribute(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// The index in kKinds of "ttyUSB12"-like names, -1 for any other.
int KindOf(const std::string& name) {
    // The longer prefixes first: "ttyS" is also the start of no other kind, but keep it exact.
    for (int kind = 2; kind >= 0; --kind) {
        const std::string_view prefix = kKinds[kind];
        if (name.size() > prefix.size() && name.starts_with(prefix) &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            return kind;
        }
    }
    return -1;
}

// The digits after the kind's prefix without leading zeros: compared by length, then as text,
// they order numbers of any size.
std::string_view NumberOf(const std::string& name, int kind) {
    std::string_view digits = std::string_view(name).substr(std::strlen(kKinds[kind]));
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    return digits;
}

std::string Subsystem(const fs::path& device) {
    std::error_code error;
    const fs::path subsystem = fs::canonical(device / "subsystem", error);
    return error ? "" : subsystem.filename().string();
}

// The 8250 driver registers ttyS0..3 whether or not a UART answers there; a port type of 0
// (unknown) or none at all means nothing is behind the name.
bool HasUart(const fs::path& classEntry) {
    const std::string type = ReadAttribute(classEntry / "type");
    return !type.empty() && type != "0";
}

// ttyUSB hangs off a usb-serial device under the interface; ttyACM off the interface itself.
void ReadUsb(const fs::path& device, const std::string& subsystem, SerialPort& port) {
    fs::path interface;
    if (subsystem == "usb-serial") {
        interface = device.parent_path();
    } else if (subsystem == "usb") {
        interface = device;
    } else {
        return;
    }
    const fs::path usbDevice = interface.parent_path();
    port.bus = "usb";
    port.vendorId = ReadAttribute(usbDevice / "idVendor");
    port.productId = ReadAttribute(usbDevice / "idProduct");
    port.manufacturer = ReadAttribute(usbDevice / "manufacturer");
    port.product = ReadAttribute(usbDevice / "product");
    port.serial = ReadAttribute(usbDevice / "serial");
}

bool Contains(const std::vector<gid_t>& groups, gid_t gid) {
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

std::string GroupName(gid_t gid) {
    if (const group* entry = ::getgrgid(gid)) {
        return entry->gr_name;
    }
    return std::to_string(gid);
}

} // namespace

std::map<std::string, std::string> ByIdLinks(const fs::path& devRoot) {
    std::map<std::string, std::string> links;
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(devRoot / "serial/by-id", error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(entry.path(), linkError);
        if (!linkError) {
            links.emplace(target.filename().string(), entry.path().string());
        }
    }
    return links;
}

std::string PreferredName(const std::string& device, const fs::path& devRoot) {
    std::error_code error;
    const fs::path resolved = fs::canonical(device, error);
    if (error) {
        return device;
    }
    for (const auto& [name, link] : ByIdLinks(devRoot)) {
        std::error_code linkError;
        const fs::path target = fs::canonical(link, linkError);
        if (!linkError && target == resolved) {
            return link;
        }
    }
    return device;
}

std::vector<SerialPort> ListSerialPorts(const fs::path& sysRoot, const fs::path& devRoot) {
    std::vector<SerialPort> ports;
    const std::map<std::string, std::string> byId = ByIdLinks(devRoot);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(sysRoot / "class/tty", error)) {
        const std::string name = entry.path().filename().string();
        const int kind = KindOf(name);
        if (kind < 0 || (kind == 0 && !HasUart(entry.path()))) {
            continue;
        }
        std::error_code deviceError;
        const fs::path device = fs::canonical(entry.path() / "device", deviceError);
        if (deviceError) {
            continue; // no device behind it: a virtual terminal
        }
        SerialPort port;
        port.name = name;
        port.device = (devRoot / name).string();
        const auto link = byId.find(name);
        port.byId = link == byId.end() ? "" : link->second;
        port.console = ReadAttribute(entry.path() / "console") == "Y";
        // Newer kernels put a serial-base device between the port and its controller.
        fs::path controller = device;
        port.bus = Subsystem(controller);
        for (int step = 0; step < 3 && port.bus == "serial-base"; ++step) {
            controller = controller.parent_path();
            port.bus = Subsystem(controller);
        }
        ReadUsb(controller, port.bus, port);
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(), [](const SerialPort& a, const SerialPort& b) {
        const int kindA = KindOf(a.name);
        const int kindB = KindOf(b.name);
        if (kindA != kindB) {
            return kindA < kindB;
        }
        const std::string_view numberA = NumberOf(a.name, kindA);
        const std::string_view numberB = NumberOf(b.name, kindB);
        if (numberA.size() != numberB.size()) {
            return numberA.size() < numberB.size();
        }
        return numberA != numberB ? numberA < numberB : a.name < b.name;
    });
    return ports;
}

UserGroups ProcessUserGroups() {
    UserGroups user;
    user.uid = ::geteuid();
    user.loginGroups.push_back(::getegid());
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, groups.data());
        groups.resize(static_cast<std::size_t>(std::max(got, 0)));
        user.loginGroups.insert(user.loginGroups.end(), groups.begin(), groups.end());
    }
    if (const passwd* account = ::getpwuid(user.uid)) {
        user.userName = account->pw_name;
        int size = 64;
        std::vector<gid_t> groups(static_cast<std::size_t>(size));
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
    if (::stat(device.c_str(), &info) != 0) {
        access.problem = std::strerror(errno);
        return access;
    }
    access.group = GroupName(info.st_gid);
    constexpr mode_t kUserRw = S_IRUSR | S_IWUSR;
    constexpr mode_t kGroupRw = S_IRGRP | S_IWGRP;
    constexpr mode_t kOtherRw = S_IROTH | S_IWOTH;
    access.groupMayOpen = (info.st_mode & kGroupRw) == kGroupRw;
    // The kernel's order: the owner's bits for the owner, the group's for a member, else other's.
    if (user.uid == 0) {
        access.mayOpen = true;
    } else if (user.uid == info.st_uid) {
        access.mayOpen = (info.st_mode & kUserRw) == kUserRw;
    } else if (Contains(user.loginGroups, info.st_gid)) {
        access.mayOpen = access.groupMayOpen;
    } else {
        access.mayOpen = (info.st_mode & kOtherRw) == kOtherRw;
        access.groupNeedsLogin = Contains(user.accountGroups, info.st_gid);
    }
    return access;
}

std::string DescribeAccess(const PortAccess& access, const UserGroups& user) {
    if (!access.problem.empty()) {
        return "no: " + access.problem;
    }
    if (access.mayOpen) {
        return "yes";
    }
    if (!access.groupMayOpen) {
        return "no: not even its group " + access.group + " may open it; ask the administrator";
    }
    if (access.groupNeedsLogin) {
        return "no: you are in group " + access.group +
               ", but this login is not yet; log out and in again";
    }
    const std::string who = user.userName.empty() ? "$USER" : user.userName;
    return "no: join group " + access.group + " (as root: adduser " + who + " " + access.group +
           "), then log in again";
}

} // namespace qv5318_ports
