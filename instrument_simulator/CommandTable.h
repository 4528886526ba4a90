// The instrument's command table: every header it knows, with what its command and its query
// form do.
#pragma once

#include "CommandParser.h"
#include "HeaderPattern.h"
#include "Instrument.h"

#include <functional>
#include <string>
#include <vector>

namespace qvsim {

// What a handler works with: the instrument, the command's parameters, the time it runs at
// (FETC? moves it on to the end of the scan) and the response field it fills.
struct CommandContext {
    Instrument::State& state;
    const std::vector<Parameter>& parameters;
    SimTime now;
    std::string field;
    ScpiError error = ScpiError::None;

    void Fail(ScpiError e) {
        if (error == ScpiError::None) {
            error = e;
        }
    }
};

using CommandHandler = std::function<void(CommandContext&)>;

struct CommandEntry {
    HeaderPattern pattern;
    CommandHandler set;   // empty: no command form
    CommandHandler query; // empty: no query form
};

struct CommonEntry {
    std::string name; // "*IDN"
    CommandHandler set;
    CommandHandler query;
};

const std::vector<CommandEntry>& CommandTable();
const std::vector<CommonEntry>& CommonCommandTable();

} // namespace qvsim
