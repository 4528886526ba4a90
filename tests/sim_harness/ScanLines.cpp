#include "ScanLines.h"

#include "DocumentedLines.h"
#include "ProtocolDoc.h"

#include <algorithm>
#include <sstream>

namespace sim_harness {

std::vector<std::string> ReceivedLines(const std::string& transcript) {
    std::vector<std::string> lines;
    std::istringstream in(transcript);
    for (std::string line; std::getline(in, line);) {
        // A transcript of --log-times begins each line with its time: "2026-12-25T09:56:06.271Z ".
        if (line.size() > 25 && line[4] == '-' && line[10] == 'T' && line[23] == 'Z' &&
            line[24] == ' ') {
            line.erase(0, 25);
        }
        if (line.starts_with("> ")) {
            lines.push_back(line.substr(2));
        }
    }
    return lines;
}

testing::AssertionResult ReceivedThePyrovaScan(const SimulatorProcess& sim,
                                               std::chrono::milliseconds wait) {
    // Every documented fetch line (each copy of the readings) has come.
    const std::vector<std::string> documented = protocol_doc::PyrovaScanLines();
    const auto fetches = static_cast<std::size_t>(
        std::count_if(documented.begin(), documented.end(),
                      [](const std::string& line) { return line.find(";FETC?;") != line.npos; }));
    if (!sim.WaitForTranscript(";FETC?;", wait, fetches)) {
        return testing::AssertionFailure() << "the simulator received no FETC? within "
                                           << wait.count() << " ms; its transcript:\n"
                                           << sim.Transcript();
    }
    const std::string transcript = sim.Transcript();
    testing::AssertionResult same = protocol_doc::SameLines(documented, ReceivedLines(transcript));
    if (!same) {
        same << "\nthe simulator's transcript:\n" << transcript;
    }
    return same;
}

} // namespace sim_harness
