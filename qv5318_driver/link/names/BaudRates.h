// The serial rates the driver can set, each with its termios code: the one list of them.
#pragma once

#include <cstdint>
#include <optional>
#include <termios.h>

namespace qv5318 {

// Whether the serial line can run at this rate.
bool IsSupportedBaud(std::int64_t baud);

// The termios speed of a supported rate.
std::optional<speed_t> TermiosSpeed(std::int64_t baud);

} // namespace qv5318
