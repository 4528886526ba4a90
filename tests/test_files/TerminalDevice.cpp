/*
 * Opens the master side of a pseudo-terminal, unlocks its device side and keeps the master open
 * until destruction, so the path stays usable meanwhile.
 */
#include "TerminalDevice.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace test_files {

TerminalDevice::TerminalDevice() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        // Taken before ::close, which may overwrite errno.
        const std::string why = std::strerror(errno);
        if (m_master >= 0) {
            ::close(m_master);
        }
        throw std::runtime_error("cannot open a pseudo-terminal: " + why);
    }
    m_path = name;
}

TerminalDevice::~TerminalDevice() {
    ::close(m_master);
}

} // namespace test_files
