// The pseudo-terminal an instrument played by a test sits on.
#pragma once

#include <string>

namespace test_pty {

struct RawPty {
    int master = -1;     // the instrument's end, non-blocking
    int deviceSide = -1; // kept open by the instrument, so the line never hangs up between clients
    std::string devicePath; // what a client opens, "/dev/pts/N"
};

// A new pseudo-terminal with its device side open and in raw mode before any client opens it:
// no echo, and no LF turned into CR LF. The caller closes both descriptors. Throws
// std::runtime_error when none can be had.
RawPty OpenRawPty();

} // namespace test_pty
