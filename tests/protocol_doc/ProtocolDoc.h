// The lines docs/protocol.md says the driver sends for Pyrova's scan. The tests of the driver,
// of the simulated instrument and of the whole chain read them from there, so each side is held
// to the one documented contract and the document cannot drift from what runs.
#pragma once

#include "DocumentedLines.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace protocol_doc {

inline std::vector<std::string> PyrovaScanLines() {
    std::ifstream doc(PYROVA_PROTOCOL_DOC);
    std::string line;
    while (std::getline(doc, line) && line != "## What the driver sends") {
    }
    while (std::getline(doc, line) && line != "```") {
    }
    std::vector<std::string> lines;
    while (std::getline(doc, line) && line != "```") {
        lines.push_back(line);
    }
    if (lines.empty()) {
        throw std::runtime_error("no command block under \"What the driver sends\" in " +
                                 std::string(PYROVA_PROTOCOL_DOC));
    }
    return lines;
}

// The documented line with each marker value written as `value`, for a test that sends it.
inline std::string ConcreteLine(std::string documented, const std::string& value = "17") {
    for (std::size_t open = documented.find('<'); open != std::string::npos;
         open = documented.find('<', open)) {
        documented.replace(open, documented.find('>', open) - open + 1, value);
    }
    return documented;
}

} // namespace protocol_doc
