/*
 * Maps a numeric baud rate to its termios speed code through one constant table. TermiosSpeed
 * searches the table and IsSupportedBaud asks whether that search found anything, so a rate added
 * there is accepted by both.
 */
#include "BaudRates.h"

#include <array>

namespace qv5318 {
namespace {

struct BaudCode {
    std::int64_t baud;
    speed_t code;
};

constexpr std::array kBaudCodes{
    BaudCode{50, B50},           BaudCode{75, B75},           BaudCode{110, B110},
    BaudCode{134, B134},         BaudCode{150, B150},         BaudCode{200, B200},
    BaudCode{300, B300},         BaudCode{600, B600},         BaudCode{1200, B1200},
    BaudCode{1800, B1800},       BaudCode{2400, B2400},       BaudCode{4800, B4800},
    BaudCode{9600, B9600},       BaudCode{19200, B19200},     BaudCode{38400, B38400},
    BaudCode{57600, B57600},     BaudCode{115200, B115200},   BaudCode{230400, B230400},
    BaudCode{460800, B460800},   BaudCode{500000, B500000},   BaudCode{576000, B576000},
    BaudCode{921600, B921600},   BaudCode{1000000, B1000000}, BaudCode{1152000, B1152000},
    BaudCode{1500000, B1500000}, BaudCode{2000000, B2000000}, BaudCode{2500000, B2500000},
    BaudCode{3000000, B3000000}, BaudCode{3500000, B3500000}, BaudCode{4000000, B4000000},
};

} // namespace

// Matches exactly, without rounding to a near rate: 9600 gives B9600, 9601 gives nothing. The
// 64-bit parameter lets a caller test a parsed number before narrowing it to int.
std::optional<speed_t> TermiosSpeed(std::int64_t baud) {
    for (const BaudCode& entry : kBaudCodes) {
        if (entry.baud == baud) {
            return entry.code;
        }
    }
    return std::nullopt;
}

bool IsSupportedBaud(std::int64_t baud) {
    return TermiosSpeed(baud).has_value();
}

} // namespace qv5318
