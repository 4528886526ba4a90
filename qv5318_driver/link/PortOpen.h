// Opens the line a port names: a local serial device, or a network connection to a serial device
// server (socket:// raw, rfc2217:// with the COM-PORT option). The one place that chooses.
#pragma once

#include "Outcome.h"
#include "ResourceName.h"
#include "Transport.h"

#include <chrono>
#include <memory>

namespace qv5318 {

// On failure the detail says why, naming the line and where it came from.
struct LineOpen : Outcome {
    std::unique_ptr<Transport> transport;
};

// `connectWait` bounds a network line's name lookup, connection and set-up together; a local
// device opens at once or not at all.
LineOpen OpenLine(const PortConfig& port, std::chrono::milliseconds connectWait);

} // namespace qv5318
