// Splits one program message line into its commands and parses each one's header and
// parameters. Pure text in, structure out: callable on any raw bytes.
#pragma once

#include "ScpiError.h"

#include <string>
#include <string_view>
#include <vector>

namespace qvsim {

enum class ParameterKind { Word, Number, ChannelList, String };

struct Parameter {
    ParameterKind kind;
    std::string text; // as written, trimmed; a string's text keeps its quotes
};

struct ParsedCommand {
    // Known even when the command is malformed, so a failed query still gets its field.
    bool query = false;
    ScpiError error = ScpiError::None;  // set when the text is not well formed
    bool common = false;                // "*IDN?" and friends
    bool absolute = false;              // the header starts with ':'
    std::vector<std::string> mnemonics; // header nodes; for a common command its name ("*IDN")
    std::vector<Parameter> parameters;
};

// One entry per non-empty ';'-separated command of the line, in order.
std::vector<ParsedCommand> ParseProgramMessage(std::string_view line);

} // namespace qvsim
