// The values a command's parameters may take, and the checks every handler starts with: how
// many parameters it has, its channel list, and a value read by its rule (and shown by a query).
#pragma once

#include "CommandTable.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvsim {

// A word a parameter may take, and the value it stands for.
struct Choice {
    std::string_view mnemonic;
    double value;
};

enum class ValueKind {
    Words,   // one of `choices`
    Boolean, // ON/OFF, or a number rounded to the nearest integer (non-zero is ON)
    Number,  // within [min, max], or one of `choices` (MIN, MAX, DEF)
    Integer, // a number rounded to the nearest integer, then within [min, max]
};

struct ValueRule {
    ValueKind kind;
    std::vector<Choice> choices;
    double min = 0.0;
    double max = 0.0;
};

ValueRule Words(std::vector<Choice> choices);
ValueRule Boolean();
ValueRule Number(double min, double max, std::vector<Choice> namedValues = {});
ValueRule Integer(double min, double max);

// The parameter's value by `rule`, or nothing once the error is set.
std::optional<double> ReadValue(CommandContext& ctx, const Parameter& parameter,
                                const ValueRule& rule);
// A setting as its query shows it: a word in its short form, or a number in NR3.
std::string ShowValue(const ValueRule& rule, double value);
// The channels a command acts on: its channel list, or all of them.
std::optional<std::vector<int>> ReadChannels(CommandContext& ctx, const Parameter* parameter);
// Whether the command has from `least` to `most` parameters; otherwise the error is set.
bool CountParameters(CommandContext& ctx, std::size_t least, std::size_t most);

} // namespace qvsim
