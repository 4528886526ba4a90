#include "Arguments.h"

#include "Messages.h"
#include "NumberText.h"
#include "OperationSupport.h"

#include <cmath>

namespace qv5318 {
namespace {

// "a, b or c"; `last` goes before the last item.
std::string Join(const std::vector<std::string>& items, std::string_view last) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += i + 1 == items.size() ? last : ", ";
        }
        text += items[i];
    }
    return text;
}

// "7" or "7 (moving)"; the meaning first for Listing::NameFirst: "moving (7)".
std::string Listed(std::string number, std::string_view meaning, bool meaningFirst = false) {
    if (meaning.empty()) {
        return number;
    }
    if (meaningFirst) {
        return std::string(meaning) + " (" + number + ")";
    }
    return number + " (" + std::string(meaning) + ")";
}

} // namespace

const Word* FindWord(std::span<const Word> words, int value) {
    for (const Word& word : words) {
        if (word.value == value) {
            return &word;
        }
    }
    return nullptr;
}

std::string Rejection(const Choice& choice, int value) {
    std::vector<std::string> values;
    for (const Word& word : choice.words) {
        values.push_back(choice.listing == Listing::CardsOwn
                             ? FormatInt(word.value)
                             : Listed(FormatInt(word.value), word.meaning,
                                      choice.listing == Listing::NameFirst));
    }
    const std::string subject =
        std::string(choice.argument) + " " + FormatInt(value) + " " + std::string(choice.verb);
    switch (choice.listing) {
    case Listing::NameFirst:
        return subject + " neither " + Join(values, " nor ");
    case Listing::CardsOwn:
        return subject + " not one of the card's (" + Join(values, ", ") + ")";
    case Listing::NumberFirst:
        break;
    }
    return subject + " not " + Join(values, " or ");
}

std::string Rejection(const Number& number, std::string_view valueText) {
    const std::string limits =
        FormatReal(number.min) + " to " + FormatReal(number.max) + std::string(number.limitsUnit);
    const std::string subject = std::string(number.argument) + " " + std::string(valueText) +
                                std::string(number.unit) + " is ";
    if (number.specials.empty()) {
        return subject + "outside " + limits;
    }
    std::vector<std::string> values;
    for (const Special& special : number.specials) {
        values.push_back(Listed(FormatReal(special.value), special.meaning));
    }
    values.push_back(limits);
    return subject + "not " + Join(values, " or ");
}

std::string ArgumentText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "infinity" : "-infinity";
    }
    return FormatReal(value);
}

CallCommands::CallCommands(Session& session, const char* operation, Scope scope)
    : m_session(session), m_operation(operation), m_perChannel(scope == Scope::Channels) {}

void CallCommands::Add(Command command) {
    if (!Rejected()) {
        m_commands.push_back(std::move(command));
    }
}

const Word* CallCommands::Pick(const Choice& choice, int value) {
    if (Rejected()) {
        return nullptr;
    }
    const Word* word = FindWord(choice.words, value);
    if (word == nullptr) {
        Reject(Rejection(choice, value));
    }
    return word;
}

void CallCommands::AddWord(const Choice& choice, int value) {
    if (const Word* word = Pick(choice, value)) {
        m_commands.push_back(Command{.header = choice.header,
                                     .value = std::string(word->scpi),
                                     .perChannel = m_perChannel,
                                     .cacheable = !word->actsOnce});
    }
}

void CallCommands::AddInteger(const Number& number, int value) {
    if (Rejected()) {
        return;
    }
    if (m_session.GetOptions().rangeCheck && (value < number.min || value > number.max)) {
        Reject(Rejection(number, FormatInt(value)));
        return;
    }
    m_commands.push_back(Command{.header = number.header,
                                 .value = FormatInt(value),
                                 .perChannel = m_perChannel,
                                 .implies = number.implies});
}

void CallCommands::AddReal(const Number& number, double value) {
    if (Rejected()) {
        return;
    }
    for (const Special& special : number.specials) {
        if (value == special.value) {
            const bool ownCommand = special.header.empty();
            m_commands.push_back(Command{.header = ownCommand ? number.header : special.header,
                                         .value = std::string(special.word),
                                         .perChannel = m_perChannel,
                                         .cacheable = !special.actsOnce,
                                         .implies = ownCommand ? number.implies : special.implies});
            return;
        }
    }
    const bool within =
        !m_session.GetOptions().rangeCheck || (value >= number.min && value <= number.max);
    if (!std::isfinite(value) || !within) {
        Reject(Rejection(number, ArgumentText(value)));
        return;
    }
    m_commands.push_back(Command{.header = number.header,
                                 .value = FormatReal(value),
                                 .perChannel = m_perChannel,
                                 .implies = number.implies});
}

Outcome CallCommands::ApplyTo(const ChannelSet& channels) {
    if (m_rejection) {
        return *m_rejection;
    }
    // An error the instrument reports for a configuring line is its refusal of a setting.
    return RefusedSetting(m_session.Apply(m_commands, channels));
}

void CallCommands::Reject(std::string what) {
    m_rejection = InvalidValue(m_operation, std::move(what));
}

} // namespace qv5318
