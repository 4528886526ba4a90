// Asks one serial device "*IDN?" and waits a short time for its answer. Opens it as the driver
// does (flock and TIOCEXCL, so a port in use is reported, never disturbed) and puts the line's
// settings back afterwards. A network line is opened as the driver opens it too.
#pragma once

#include "ResourceName.h"

#include <QV5318.h>
#include <chrono>
#include <string>

namespace qv5318_ports {

struct ProbeResult {
    enum class Kind { Answered, Silent, CannotOpen };
    Kind kind = Kind::CannotOpen;
    std::string reply;            // the answer line, without its LF
    ViStatus status = VI_SUCCESS; // for CannotOpen: the driver's status for the open
    std::string detail;           // for CannotOpen: the driver's message; for Silent: what happened
};

ProbeResult ProbeIdentity(const std::string& device, int baud, std::chrono::milliseconds timeout);

// The same over a network line (socket:// or rfc2217://, at the line's rate): the connection and
// the answer both within `timeout`.
ProbeResult ProbeNetworkIdentity(const qv5318::PortConfig& line, std::chrono::milliseconds timeout);

} // namespace qv5318_ports
