// A small fake sysfs and /dev for the port scan, laid out as the kernel lays them out: a real
// UART on pnp that is the system console, another behind a serial-base device (as newer kernels
// have it), an 8250 placeholder
// without a UART, a USB serial adapter, a USB modem-class device and a virtual console.
#pragma once

#include "TempFolder.h"

#include <filesystem>
#include <string>

namespace port_tool_test {

class FakeSystem {
public:
    explicit FakeSystem(const test_files::TempFolder& folder);

    std::filesystem::path SysRoot() const { return m_root / "sys"; }
    std::filesystem::path DevRoot() const { return m_root / "dev"; }
    // The by-id name of the USB adapter ttyUSB0.
    std::string AdapterById() const;
    // Makes dev/NAME a symbolic link to `target` (a simulator's terminal) instead of a file.
    void PointDevice(const std::string& name, const std::string& target) const;
    // One more port NAME with a UART on the platform bus, and its dev/NAME.
    void AddPlatformPort(const std::string& name) const;

private:
    // A class/tty entry NAME whose device is `devicePath` (relative to sys/devices) on `bus`.
    void AddTty(const std::string& name, const std::string& devicePath, const std::string& bus,
                const std::string& type) const;
    void Link(const std::filesystem::path& link, const std::filesystem::path& target) const;
    void Attribute(const std::filesystem::path& file, const std::string& value) const;

    std::filesystem::path m_root;
};

} // namespace port_tool_test
