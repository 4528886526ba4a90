// The lines the simulated instrument received, and Pyrova's scan among them compared with
// docs/protocol.md (through protocol_doc::SameLines).
#pragma once

#include "SimulatorProcess.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sim_harness {

// The lines a transcript shows the simulator received ("> LINE"), in order; a transcript of
// --log-times is read alike.
std::vector<std::string> ReceivedLines(const std::string& transcript);

// Once the transcript shows the scan's FETC? (waiting up to `wait` for it): success when
// everything the simulator received is Pyrova's scan as docs/protocol.md documents it under
// "What the driver sends". The failure shows the transcript.
testing::AssertionResult
ReceivedThePyrovaScan(const SimulatorProcess& sim,
                      std::chrono::milliseconds wait = std::chrono::seconds(5));

} // namespace sim_harness
