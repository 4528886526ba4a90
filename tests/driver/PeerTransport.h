// The driver's serial transport on a scripted instrument's pseudo-terminal, as serial port 1
// named by QV5318_ASRL1.
#pragma once

#include "PtyPeer.h"
#include "SerialTransport.h"

#include <memory>

namespace driver_test {

// Opens `peer`'s device at `baud`; a failure to open fails the calling test.
std::unique_ptr<qv5318::SerialTransport> OpenSerialOn(const PtyPeer& peer, int baud = 9600);

} // namespace driver_test
