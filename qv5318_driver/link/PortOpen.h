// Opens the line a port names: a local serial device, or a network connection to a serial device
// server (socket:// raw, rfc2217:// with the COM-PORT option). The one place that chooses.
#pragma once

#include "Outcome.h"
#include "ResourceName.h"
#include "Transport.h"

#include <chrono>
#include <memory>
#include <string>

namespace qv5318 {

// On failure the detail says why, naming the line and where it came from; the message is what
// the driver's callers get: a serial device's with its cause's words first (Messages.h), a
// network line's detail, which says what to do itself.
struct LineOpen : Outcome {
    std::unique_ptr<Transport> transport;
    std::string message;
};

// `connectWait` bounds a network line's name lookup, connection and set-up together; a local
// device opens at once or not at all.
LineOpen OpenLine(const PortConfig& port, std::chrono::milliseconds connectWait);

} // namespace qv5318
