// The serial ports of this machine as sysfs and /dev show them: ttyS with a real UART behind it,
// ttyUSB and ttyACM, with their /dev/serial/by-id names and USB details, and whether this user
// may open each. Both roots are parameters so that tests can hand in small fake trees.
#pragma once

#include "PortAccess.h"

#include <filesystem>
#include <map>
#include <string>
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

// Sorted by kind (ttyS, ttyUSB, ttyACM), then by number. `consolesFile` (/proc/consoles) and
// sysfs tell the console, as the driver tells it.
std::vector<SerialPort> ListSerialPorts(const std::filesystem::path& sysRoot,
                                        const std::filesystem::path& devRoot,
                                        const std::filesystem::path& consolesFile);

// Device name ("ttyUSB0") → its link in devRoot/serial/by-id.
std::map<std::string, std::string> ByIdLinks(const std::filesystem::path& devRoot);

// The devRoot/serial/by-id link that leads to the same device as `device` (a name that survives
// re-plugging), or `device` itself when there is none.
std::string PreferredName(const std::string& device, const std::filesystem::path& devRoot);

using qv5318::CheckAccess;
using qv5318::PortAccess;
using qv5318::ProcessUserGroups;
using qv5318::UserGroups;

// "yes", or "no: join group dialout (as root: adduser alice dialout), then log in again".
std::string DescribeAccess(const PortAccess& access, const UserGroups& user);

} // namespace qv5318_ports
