#include "RawPty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace test_pty {

RawPty OpenRawPty() {
    RawPty pty;
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) {
        const std::string reason = std::strerror(errno);
        if (pty.master >= 0) {
            ::close(pty.master);
        }
        throw std::runtime_error("no pseudo-terminal: " + reason);
    }
    pty.devicePath = ::ptsname(pty.master);
    pty.deviceSide = ::open(pty.devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (pty.deviceSide < 0 || ::tcgetattr(pty.deviceSide, &settings) != 0) {
        const std::string reason = std::strerror(errno);
        if (pty.deviceSide >= 0) {
            ::close(pty.deviceSide);
        }
        ::close(pty.master);
        throw std::runtime_error("cannot open " + pty.devicePath + ": " + reason);
    }
    ::cfmakeraw(&settings);
    ::tcsetattr(pty.deviceSide, TCSANOW, &settings);
    return pty;
}

} // namespace test_pty
