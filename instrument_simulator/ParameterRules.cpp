/*
 * Describes permitted parameter values as ValueRule objects and reads or shows values by them.
 * Handlers check the parameter count first, then call ReadValue or ReadChannels; an empty result
 * means that the error is already set in the context and the handler should just return. ShowValue
 * is the reverse of ReadValue and turns a stored number back into text.
 */
#include "ParameterRules.h"

#include "ScpiChannelList.h"
#include "ScpiText.h"

#include <cmath>

namespace qvsim {

ValueRule Words(std::vector<Choice> choices) {
    return {ValueKind::Words, std::move(choices)};
}
// No limits are needed, because ReadValue returns a Boolean before its range check.
ValueRule Boolean() {
    return {ValueKind::Boolean, {{"ON", 1.0}, {"OFF", 0.0}}};
}
ValueRule Number(double min, double max, std::vector<Choice> namedValues) {
    return {ValueKind::Number, std::move(namedValues), min, max};
}
ValueRule Integer(double min, double max) {
    return {ValueKind::Integer, {}, min, max};
}

std::optional<double> ReadValue(CommandContext& ctx, const Parameter& parameter,
                                const ValueRule& rule) {
    if (parameter.kind == ParameterKind::Word) {
        for (const Choice& choice : rule.choices) {
            if (MatchesMnemonic(choice.mnemonic, parameter.text)) {
                return choice.value;
            }
        }
        // An unknown word is an illegal value where words are allowed, but the wrong type for a
        // rule without choices, such as Integer.
        const bool takesWords = !rule.choices.empty();
        ctx.Fail(takesWords ? ScpiError::IllegalParameterValue : ScpiError::DataTypeError);
        return std::nullopt;
    }
    if (parameter.kind != ParameterKind::Number || rule.kind == ValueKind::Words) {
        ctx.Fail(ScpiError::DataTypeError);
        return std::nullopt;
    }
    const ParsedNumber number = ParseDecimal(parameter.text);
    if (number.error) {
        ctx.Fail(*number.error == NumberError::OutOfRange ? ScpiError::DataOutOfRange
                                                          : ScpiError::SyntaxError);
        return std::nullopt;
    }
    double value = number.value;
    if (rule.kind == ValueKind::Boolean) {
        // 0.4 rounds to 0 and is off; 0.5 rounds to 1 and is on, as is -1.
        return std::round(value) != 0.0 ? 1.0 : 0.0;
    }
    if (rule.kind == ValueKind::Integer) {
        // Rounding precedes the range check: under Integer(0, 255), 255.4 is accepted as 255,
        // while 255.5 becomes 256 and is refused.
        value = std::round(value);
    }
    if (value < rule.min || value > rule.max) {
        ctx.Fail(ScpiError::DataOutOfRange);
        return std::nullopt;
    }
    return value;
}

std::string ShowValue(const ValueRule& rule, double value) {
    if (rule.kind == ValueKind::Words || rule.kind == ValueKind::Boolean) {
        for (const Choice& choice : rule.choices) {
            // Exact comparison works for values ReadValue returned, since they are copies of these
            // same constants. Number rules skip this loop, so a setting given by a named value is
            // shown as a number.
            if (choice.value == value) {
                return std::string(ShortForm(choice.mnemonic));
            }
        }
    }
    return FormatNr3(value);
}

std::optional<std::vector<int>> ReadChannels(CommandContext& ctx, const Parameter* parameter) {
    // Null stands for an omitted channel list, not for an error.
    if (parameter == nullptr) {
        std::vector<int> all;
        for (int channel = kFirstChannel; channel <= kLastChannel; ++channel) {
            all.push_back(channel);
        }
        return all;
    }
    if (parameter->kind != ParameterKind::ChannelList) {
        ctx.Fail(ScpiError::DataTypeError);
        return std::nullopt;
    }
    ParsedChannelList list = ParseChannelList(parameter->text);
    if (list.error != ScpiError::None) {
        ctx.Fail(list.error);
        return std::nullopt;
    }
    return std::move(list.channels);
}

bool CountParameters(CommandContext& ctx, std::size_t least, std::size_t most) {
    // With limits 1 and 1, two parameters give ParameterNotAllowed and none gives
    // MissingParameter.
    if (ctx.parameters.size() > most) {
        ctx.Fail(ScpiError::ParameterNotAllowed);
        return false;
    }
    if (ctx.parameters.size() < least) {
        ctx.Fail(ScpiError::MissingParameter);
        return false;
    }
    return true;
}

} // namespace qvsim
