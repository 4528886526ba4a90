// The serial ports of this machine as sysfs and /dev show them: ttyS with a real UART behind it,
// ttyUSB and ttyACM, with their /dev/serial/by-id names and USB details, and whether this user
// may open each. Both roots are parameters so that tests can hand in small fake trees.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qv5318_ports {

struct SerialPort {
    std::string name;     // "ttyUSB0"
    std::string device;   // "/dev/ttyUSB0"
    std::string byId;     // "/dev/serial/by-id/usb-...", or empty
    std::string bus;      // "usb", "pnp", "pci", "platform", ...
    bool console = false; // the kernel's console writes here (and a login prompt may read)
    // From the USB device, when there is one.
    std::string vendorId;
    std::string productId;
    std::string manufacturer;
    std::string product;
    std::string serial;
};

// Sorted by kind (ttyS, ttyUSB, ttyACM), then by number.
std::vector<SerialPort> ListSerialPorts(const std::filesystem::path& sysRoot,
                                        const std::filesystem::path& devRoot);

// Device name ("ttyUSB0") → its link in devRoot/serial/by-id.
std::map<std::string, std::string> ByIdLinks(const std::filesystem::path& devRoot);

// The devRoot/serial/by-id link that leads to the same device as `device` (a name that survives
// re-plugging), or `device` itself when there is none.
std::string PreferredName(const std::string& device, const std::filesystem::path& devRoot);

// Who is asking: the process's user and groups, and the groups the account is in (which a new
// login would have).
struct UserGroups {
    uid_t uid = 0;
    std::string userName;
    std::vector<gid_t> loginGroups;
    std::vector<gid_t> accountGroups;
};

UserGroups ProcessUserGroups();

struct PortAccess {
    bool mayOpen = false;
    std::string group;            // the device's group
    bool groupMayOpen = false;    // the group has read and write permission
    bool groupNeedsLogin = false; // the account is in the group, this login not yet
    std::string problem;          // when the device cannot be examined at all
};

// From the device's owner, group and mode, as the kernel would decide for `user`.
PortAccess CheckAccess(const std::string& device, const UserGroups& user);
// "yes", or "no: join group dialout (as root: adduser alice dialout), then log in again".
std::string DescribeAccess(const PortAccess& access, const UserGroups& user);

} // namespace qv5318_ports
