// The simulator's command line: what it serves, the scenario, and the faults it injects.
#pragma once

#include "ListenAddress.h"
#include "Personality.h"
#include "Scenario.h"

#include <optional>
#include <string>
#include <vector>

namespace qvsim {

struct Faults {
    bool silent = false;
    bool garbage = false;
    bool partialThenHangup = false;
    std::optional<int> hangupAfter;
    int delayMs = 0;
    std::optional<int> floodFetch;
    bool endlessLine = false;
    std::optional<std::string> idnModel;
};

struct SimulatorOptions {
    ScenarioConfig scenario;
    std::optional<std::string> link;
    std::optional<ListenAddress> listen; // also serve the line on TCP
    std::optional<long> baud;
    bool log = false;
    bool logTimes = false; // each transcript line begins with its time in UTC
    Faults faults;
    Personality personality;
    bool help = false;
    bool version = false;
};

struct ParsedCommandLine {
    SimulatorOptions options;
    std::string error; // empty when the command line is valid
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// --help's text: every flag of the table, in groups, each with its help.
std::string UsageText();
// Each flag as --help, docs/simulator.md and the man page show it: "--link PATH", "-h, --help".
std::vector<std::string> FlagSynopses();
// "qv5318-sim (Pyrova) VERSION", the project's version.
std::string VersionText();

} // namespace qvsim
