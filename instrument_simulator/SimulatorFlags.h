// The simulator's flags as one table: each flag's spelling, its help and how its value is read.
#pragma once

#include "SimulatorCommandLine.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvsim {

using Setter = std::function<bool(SimulatorOptions&, const std::string&)>;

// The groups of --help, in its order.
enum class Section { Serving, Scenario, Personality, Faults };

// One flag: how it is spelt, what --help says of it, and how its value is read. --help,
// docs/simulator.md and the man page show each flag as its Synopsis ("--link PATH"); a test
// holds the two documents to this table.
struct Flag {
    std::string_view name;       // "--link"
    std::string_view alias = {}; // another spelling, shown first: "-h" for "--help"
    std::string_view value = {}; // what --help calls its value: "PATH"; empty: it takes none
    Section section;
    std::string_view help;        // as --help shows it, with a '\n' where its lines break
    std::string_view mustBe = {}; // what the value must be, for the message that refuses one
    Setter apply;
};

const std::vector<Flag>& Flags();

// An argument as an error message may show it: at most kShownChars of it (a long one cut in
// its middle), every byte that is not printable ASCII, and the backslash, written \xNN, so that
// no argument can drive the terminal the message is read on.
std::string Shown(std::string_view argument);

} // namespace qvsim
