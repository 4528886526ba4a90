// A character device of the test's own: a pseudo-terminal's device side, with its other side
// held open. Tests of what refuses devices use it in place of a system device such as
// /dev/null, which may not be a device on every host (some containers make it a regular file)
// and which a fault in the code under test, run as root, could replace.
#pragma once

#include <string>

namespace test_files {

class TerminalDevice {
public:
    TerminalDevice();
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;
    ~TerminalDevice();

    // "/dev/pts/N". Nothing can be made in its folder, so nothing can take its place.
    const std::string& Path() const { return m_path; }

private:
    int m_master = -1;
    std::string m_path;
};

} // namespace test_files
