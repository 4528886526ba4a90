#include "FakeSystem.h"

#include <fstream>
#include <sys/stat.h>

namespace port_tool_test {
namespace fs = std::filesystem;

namespace {

constexpr const char* kUsbRoot = "pci0000:00/0000:00:14.0/usb1";

} // namespace

FakeSystem::FakeSystem(const test_files::TempFolder& folder) : m_root(folder.Path() / "fake") {
    const fs::path devices = SysRoot() / "devices";
    fs::create_directories(SysRoot() / "class/tty");
    for (const char* bus : {"pnp", "platform", "serial-base", "usb", "usb-serial"}) {
        fs::create_directories(SysRoot() / "bus" / bus);
    }

    AddTty("ttyS0", "pnp0/00:01", "pnp", "4");
    Attribute(SysRoot() / "class/tty/ttyS0/console", "Y"); // console=ttyS0 on the command line
    // Newer kernels: port → serial-base port → serial-base controller → pnp device.
    AddTty("ttyS2", "pnp0/00:02/00:02:0/00:02:0.0", "serial-base", "4");
    Link(devices / "pnp0/00:02/00:02:0/subsystem", SysRoot() / "bus/serial-base");
    Link(devices / "pnp0/00:02/subsystem", SysRoot() / "bus/pnp");
    // Registered by the 8250 driver with nothing behind it.
    AddTty("ttyS1", "platform/serial8250/serial8250:0/serial8250:0.1", "serial-base", "0");
    // A virtual console: a tty without a device.
    fs::create_directories(devices / "virtual/tty/tty1");
    Link(SysRoot() / "class/tty/tty1", devices / "virtual/tty/tty1");

    // USB serial adapters: ttyUSB under the adapter's usb-serial device, under the interface.
    struct Usb {
        const char* name;
        const char* device; // the USB device under usb1
        const char* vendor;
        const char* product;
        const char* manufacturer;
        const char* productName;
        const char* serial;
        const char* bus;
    };
    for (const Usb& usb : {
             Usb{"ttyUSB0", "1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A10K5XYZ",
                 "usb-serial"},
             Usb{"ttyUSB10", "1-4", "067b", "2303", "Prolific Technology Inc.",
                 "USB-Serial Controller", "", "usb-serial"},
             Usb{"ttyUSB9", "1-5", "10c4", "ea60", "Silicon Labs", "CP2102 USB to UART", "0001",
                 "usb-serial"},
             Usb{"ttyACM0", "1-3", "2341", "0043", "Arduino (www.arduino.cc)", "", "8503631",
                 "usb"},
         }) {
        const fs::path usbDevice = std::string(kUsbRoot) + "/" + usb.device;
        const fs::path interface = usbDevice / (std::string(usb.device) + ":1.0");
        const bool acm = std::string(usb.bus) == "usb";
        AddTty(usb.name, (acm ? interface : interface / usb.name).string(), usb.bus, "");
        Attribute(devices / usbDevice / "idVendor", usb.vendor);
        Attribute(devices / usbDevice / "idProduct", usb.product);
        Attribute(devices / usbDevice / "manufacturer", usb.manufacturer);
        if (*usb.productName != '\0') {
            Attribute(devices / usbDevice / "product", usb.productName);
        }
        if (*usb.serial != '\0') {
            Attribute(devices / usbDevice / "serial", usb.serial);
        }
    }

    fs::create_directories(DevRoot() / "serial/by-id");
    for (const char* name :
         {"ttyS0", "ttyS1", "ttyS2", "ttyUSB0", "ttyUSB9", "ttyUSB10", "ttyACM0", "tty1"}) {
        Attribute(DevRoot() / name, "");
        ::chmod((DevRoot() / name).c_str(), 0660);
    }
    Link(AdapterById(), DevRoot() / "ttyUSB0");
}

std::string FakeSystem::AdapterById() const {
    return (DevRoot() / "serial/by-id/usb-FTDI_FT232R_USB_UART_A10K5XYZ-if00-port0").string();
}

void FakeSystem::PointDevice(const std::string& name, const std::string& target) const {
    fs::remove(DevRoot() / name);
    fs::create_symlink(target, DevRoot() / name);
}

void FakeSystem::AddPlatformPort(const std::string& name) const {
    AddTty(name, "platform/serial8250/" + name, "platform", "4");
    Attribute(DevRoot() / name, "");
    ::chmod((DevRoot() / name).c_str(), 0660);
}

void FakeSystem::AddTty(const std::string& name, const std::string& devicePath,
                        const std::string& bus, const std::string& type) const {
    const fs::path device = SysRoot() / "devices" / devicePath;
    const fs::path entry = device / "tty" / name;
    fs::create_directories(entry);
    Link(SysRoot() / "class/tty" / name, entry);
    Link(entry / "device", device);
    Link(device / "subsystem", SysRoot() / "bus" / bus);
    Attribute(entry / "dev", "4:64");
    if (!type.empty()) {
        Attribute(entry / "type", type);
    }
}

void FakeSystem::Link(const fs::path& link, const fs::path& target) const {
    fs::create_directories(link.parent_path());
    // Relative, as sysfs has them, so that nothing depends on where the tree lies.
    fs::create_symlink(fs::relative(target, link.parent_path()), link);
}

void FakeSystem::Attribute(const fs::path& file, const std::string& value) const {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << value << (value.empty() ? "" : "\n");
}

} // namespace port_tool_test
