/*
 * Reads the command line and writes the help from one table, Flags(), so an option's name, value
 * and help text are the same in both. ParseCommandLine goes through the arguments from left to
 * right, lets each flag's apply change the options, and stops at the first error.
 */
#include "SimulatorCommandLine.h"

#include "SimulatorFlags.h"

#include <string_view>

namespace qvsim {
namespace {

// Each group's heading in --help.
std::string_view Heading(Section section) {
    // With no default case, a compiler can warn when a new Section has no heading here.
    switch (section) {
    case Section::Serving:
        return "Serving:";
    case Section::Scenario:
        return "Scenario (type K thermocouples on every channel; a lab bench by default):";
    case Section::Personality:
        return "Personality (how its parser and formatting behave; SIGUSR1 keeps it):";
    case Section::Faults:
        return "Faults:";
    }
    return "";
}

// An alias -x, a name --example and a value N give "-x, --example N"; the parts left empty are
// skipped.
std::string Synopsis(const Flag& flag) {
    std::string text;
    if (!flag.alias.empty()) {
        text += std::string(flag.alias) + ", ";
    }
    text += flag.name;
    if (!flag.value.empty()) {
        text += " " + std::string(flag.value);
    }
    return text;
}

// "  --baud N                pace the line ..." with the help's further lines under its first.
std::string HelpLines(const Flag& flag) {
    constexpr std::size_t kHelpColumn = 26;
    std::string text = "  " + Synopsis(flag);
    // "  --baud N" is 10 characters, so 16 spaces bring the help to column 26. A synopsis too long
    // for that gets two spaces instead, which also keeps the unsigned subtraction from wrapping.
    text.append(text.size() + 2 <= kHelpColumn ? kHelpColumn - text.size() : 2, ' ');
    for (const char c : flag.help) {
        text += c;
        if (c == '\n') {
            text.append(kHelpColumn, ' ');
        }
    }
    return text + "\n";
}

// The value's name shown in the help doubles as the mark of an option that needs one.
bool TakesValue(const Flag& flag) {
    return !flag.value.empty();
}

} // namespace

// Starts at the first element, so the program's own name must not be in the list. After an error,
// the options applied before it stay in the result.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        // Splits at the first '=', so a value may contain more of them. Only names with two dashes
        // are split; "-x=5" is looked up whole. "--baud=" gives an empty value, which still counts
        // as given and does not take the next argument.
        if (const std::size_t equals = name.find('=');
            name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        // Points into the table and is used after the loop, so what Flags() returns must outlive
        // it.
        const Flag* flag = nullptr;
        for (const Flag& candidate : Flags()) {
            if (candidate.name == name || (!candidate.alias.empty() && candidate.alias == name)) {
                flag = &candidate;
            }
        }
        if (flag == nullptr) {
            result.error = name.starts_with("-") ? "unknown option '" + Shown(arguments[i]) + "'"
                                                 : "unexpected argument '" + Shown(arguments[i]) +
                                                       "': only options are taken";
            return result;
        }
        if (TakesValue(*flag) && !value) {
            if (i + 1 == arguments.size()) {
                result.error =
                    "option " + Shown(name) + " needs a value: " + std::string(flag->mustBe);
                return result;
            }
            // Stepping i keeps the value from being read as an option itself. It is taken even
            // when it starts with a dash.
            value = arguments[++i];
        } else if (!TakesValue(*flag) && value) {
            result.error = "option " + Shown(name) + " takes no value";
            return result;
        }
        if (!flag->apply(result.options, value.value_or(""))) {
            result.error = "option " + Shown(name) + " got '" + Shown(value.value_or("")) +
                           "'; it must be " + std::string(flag->mustBe);
            return result;
        }
    }
    return result;
}

std::string UsageText() {
    std::string text = R"(Usage: qv5318-sim [OPTION]...
A simulated QV5318 with a 46xx thermocouple card (channels 101 to 140) on a
pseudo-terminal. Prints the terminal's path as the first line of standard
output, then serves it until SIGINT, SIGTERM or SIGHUP. SIGUSR1 clears every
injected fault and drops any reply in progress and any unanswered input.
)";
    // Starts empty, which differs from every section, so the first flag gets a heading too. The
    // flags of one section must stand together in the table, or its heading would be printed
    // again.
    std::optional<Section> section;
    for (const Flag& flag : Flags()) {
        if (flag.section != section) {
            section = flag.section;
            text += "\n" + std::string(Heading(flag.section)) + "\n";
        }
        text += HelpLines(flag);
    }
    return text + R"(
After a hang-up the simulator opens a new terminal, prints its path as the
next line of standard output, re-points --link at it and serves it without
the hang-up fault.

Its input buffer holds 8192 bytes. While it is full (replies not being read)
the simulator reads nothing more from the terminal, so a client's writes wait.

Exit status: 0 when stopped by SIGINT, SIGTERM or SIGHUP (or after --help,
--version), 1 when the terminal cannot be opened or served or its path cannot
be written to standard output, 2 for a bad command line.
)";
}

std::vector<std::string> FlagSynopses() {
    std::vector<std::string> synopses;
    for (const Flag& flag : Flags()) {
        synopses.push_back(Synopsis(flag));
    }
    return synopses;
}

std::string VersionText() {
    // Joined by the preprocessor's neighbouring literals, so QV5318_SIM_VERSION must be defined as
    // a quoted string.
    return "qv5318-sim (Pyrova) " QV5318_SIM_VERSION "\n";
}

} // namespace qvsim
