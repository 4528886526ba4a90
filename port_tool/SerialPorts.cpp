#include "SerialPorts.h"

#include <algorithm>
#include <cstring>
#include <fstream>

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

std::vector<SerialPort> ListSerialPorts(const fs::path& sysRoot, const fs::path& devRoot,
                                        const fs::path& consolesFile) {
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
        port.console =
            qv5318::SystemConsoleSource(port.device, {consolesFile.string(), sysRoot.string()})
                .has_value();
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

std::string DescribeAccess(const PortAccess& access, const UserGroups& user) {
    if (access.problem.empty() && access.mayOpen) {
        return "yes";
    }
    return "no: " + qv5318::AccessAdvice(access, user);
}

} // namespace qv5318_ports
