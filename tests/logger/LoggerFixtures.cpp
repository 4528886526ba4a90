/*
 * Supplies the simulated bench's arguments, the environment that leads the logger to a simulator,
 * and two text helpers. ReadLines leans on Count: it recounts the line feeds after each read and
 * returns early at end or error.
 */
#include "LoggerFixtures.h"

#include <unistd.h>

namespace logger_test {

const std::vector<std::string> kBench{"--noise",       "0",        "--drift",       "0",
                                      "--open",        "103",      "--temperature", "101=50",
                                      "--temperature", "102=-10.5"};

std::map<std::string, std::string> PortOf(const sim_harness::SimulatorProcess& sim,
                                          const test_files::TempFolder& folder) {
    return {{"QV5318_ASRL1", sim.LinkPath()}, {"XDG_CONFIG_HOME", folder / "config"}};
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    // The search goes on from at + 1, so overlapping matches count too: "aa" stands twice in
    // "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

std::string ReadLines(int fd, std::size_t lines) {
    std::string got;
    char buffer[4096];
    while (Count(got, "\n") < lines) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

} // namespace logger_test
