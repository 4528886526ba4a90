// The shapes of the tables that describe the operations' arguments, and the commands and
// messages made from them: each value, its SCPI text and its limits are written once, in a
// table, and the check, the command and the message that rejects a value all come from there.
#pragma once

#include "Command.h"
#include "Outcome.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv5318 {

class Session;

// One value of an enumerated argument and the SCPI word sent for it.
struct Word {
    int value;                     // the header's QV5318_VAL_* name where it has one
    std::string_view scpi = {};    // empty: the value sends no word of its own
    std::string_view meaning = {}; // what a message calls it; empty: the number alone
    // The instrument acts once and leaves the setting OFF (ZERO:AUTO ONCE): sent every time,
    // never taken as already held.
    bool actsOnce = false;
};

// How a message lists the values an enumerated argument takes.
enum class Listing {
    NumberFirst, // "is not 1 (moving) or 2 (repeating)"
    NameFirst,   // "is neither DC volts (1) nor temperature (108)", for two values
    CardsOwn,    // "is not one of the card's (1, 4, 6)", for values that need no name
};

// An argument that takes one of a few values.
struct Choice {
    std::string_view argument;    // as a message names it: "filter type"
    std::string_view header = {}; // the command that takes the word; empty: none
    std::span<const Word> words;
    Listing listing = Listing::NumberFirst;
    std::string_view verb = "is"; // "aperture units 2 are not ..."
};

// A value of a numeric argument that sends a word in place of a number.
struct Special {
    double value;
    std::string_view word;
    std::string_view meaning = {}; // for messages: "-1 (auto)"; empty: "-1"
    // The command that takes the word, with its own side effect; empty: the argument's own
    // command, with the argument's side effect.
    std::string_view header = {};
    SideEffect implies = {};
    bool actsOnce = false; // as Word::actsOnce
};

// A numeric argument: a number within RangeCheck's limits, or one of its special values. NaN
// and the infinities have no SCPI form and are rejected whatever RangeCheck says.
struct Number {
    std::string_view argument; // as a message names it: "trigger delay"
    std::string_view header;   // the command that takes the number: "TRIG:DEL"
    double min;
    double max;
    std::string_view unit = {};       // after the value in a message: " s"
    std::string_view limitsUnit = {}; // after the limits in a message: " %"
    std::span<const Special> specials = {};
    SideEffect implies = {}; // of setting a number: TEMP:RANG x turns TEMP:RANG:AUTO OFF
};

// The entry for `value`, or nullptr.
const Word* FindWord(std::span<const Word> words, int value);

// "filter type 3 is not 1 (moving) or 2 (repeating)"
std::string Rejection(const Choice& choice, int value);
// "trigger delay 3601 s is not -1 (auto), -2 (auto off) or 0 to 3600"
std::string Rejection(const Number& number, std::string_view valueText);

// A real argument as the caller gave it, for a message: "NaN" and "infinity" as such.
std::string ArgumentText(double value);

// Whether the commands of a call take the channel list.
enum class Scope { Instrument, Channels };

// The commands of one call, argument by argument in the order they go on the line. The first
// value the tables reject becomes the call's outcome, and nothing is sent.
class CallCommands {
public:
    CallCommands(Session& session, const char* operation, Scope scope);

    // A command with no argument of the caller's: "ROUT:SCAN (@l)".
    void Add(Command command);
    // The word for `value`; nullptr, with the call rejected, when the choice has none.
    const Word* Pick(const Choice& choice, int value);
    // The choice's command with the word for `value`.
    void AddWord(const Choice& choice, int value);
    // The number's command with `value`, checked as RangeCheck says.
    void AddInteger(const Number& number, int value);
    // The number's command with `value`, or the special value's word.
    void AddReal(const Number& number, double value);

    // The rejection, or what the session gives for the commands on `channels`.
    Outcome ApplyTo(const ChannelSet& channels);

private:
    bool Rejected() const { return m_rejection.has_value(); }
    void Reject(std::string what);

    Session& m_session;
    const char* m_operation;
    bool m_perChannel;
    std::vector<Command> m_commands;
    std::optional<Outcome> m_rejection;
};

} // namespace qv5318
