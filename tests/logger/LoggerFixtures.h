// What the logger's program tests share: the simulated bench they log and the environment that
// points the driver's serial port 1 at a simulator.
#pragma once

#include "SimulatorProcess.h"
#include "TempFolder.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace logger_test {

// Exact, steady readings: 101 and 102 pinned, 103 an open thermocouple.
extern const std::vector<std::string> kBench;

// Serial port 1 at `sim`, with a configuration folder of the test's own (no ports.conf).
std::map<std::string, std::string> PortOf(const sim_harness::SimulatorProcess& sim,
                                          const test_files::TempFolder& folder);

// How often `what` stands in `text`.
std::size_t Count(const std::string& text, const std::string& what);

// What `fd` gives until `lines` line feeds have come, or less when it ends or fails first.
std::string ReadLines(int fd, std::size_t lines);

} // namespace logger_test
