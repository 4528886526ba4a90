// The lines docs/protocol.md says the driver sends for Pyrova's scan. The tests of the driver,
// of the simulated instrument and of the whole chain read them from there, so each side is held
// to the one documented contract and the document cannot drift from what runs.
#pragma once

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

// Whether `actual` is the documented line `documented`, where "<a>", "<b>", ... stand for the
// random values of a marker: any number from 0 to 255.
inline bool SameLine(const std::string& documented, const std::string& actual) {
    std::size_t d = 0;
    std::size_t a = 0;
    while (d < documented.size()) {
        if (documented[d] == '<') {
            const std::size_t close = documented.find('>', d);
            std::size_t digits = 0;
            while (a < actual.size() && actual[a] >= '0' && actual[a] <= '9') {
                ++a;
                ++digits;
            }
            if (close == std::string::npos || digits == 0 || digits > 3) {
                return false;
            }
            d = close + 1;
            continue;
        }
        if (a >= actual.size() || documented[d] != actual[a]) {
            return false;
        }
        ++d;
        ++a;
    }
    return a == actual.size();
}

// Whether every line is its documented one; with a gtest-friendly listing of both when not.
inline bool SameLines(const std::vector<std::string>& documented,
                      const std::vector<std::string>& actual) {
    if (documented.size() != actual.size()) {
        return false;
    }
    for (std::size_t i = 0; i < documented.size(); ++i) {
        if (!SameLine(documented[i], actual[i])) {
            return false;
        }
    }
    return true;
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
