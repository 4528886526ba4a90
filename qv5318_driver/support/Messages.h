// The driver's message catalogue: each cause a user can meet, with the status it comes with and
// its words. A message says first what happened, in the user's words, then what to do, then the
// detail (device, command, the instrument's own words), so that the same cause reads the same
// wherever it is met. docs/messages.md lists the catalogue; a test holds the two together.
#pragma once

#include "Outcome.h"

#include <QV5318.h>
#include <span>
#include <string>
#include <string_view>

namespace qv5318 {

// A new cause is one enumerator here and one row of the catalogue in Messages.cpp (and a line of
// docs/messages.md): its status, what happened and what to do.
enum class Cause {
    NoSuchPort,
    NotASerialDevice,
    ConnectionRefused,
    PortSetWrongly,
    PortBusy,
    NoPermission,
    PortFailed,
    NoAnswer,
    AnswerBrokeOff,
    WrongLineEnd,
    StillBusy,
    OutOfTurn,
    ScanNotFinished,
    GarbledAnswer,
    GarbledIdentity,
    TelnetOnRawLine,
    AnotherInstrument,
    ResetNotConfirmed,
    LostConnection,
    InstrumentError,
    RefusedSetting,
    ResetSettings,
    StartFailed,
    OverRange,
    FewerReadings,
    MoreReadings,
    NoReadings,
    NoSession,
    ClosedWhileWaiting,
    // Only for a failure whose text no cause worded: what its status alone tells, so that the
    // message still opens in plain words, not with the status's standard text.
    PortNotOpened,
    BadResourceName,
    PortNotHad,
    NoAnswerInTime,
    NotConfirmedAsQV5318,
};

struct CauseWording {
    Cause cause;
    ViStatus status;      // what the failing call returns
    const char* happened; // what happened, in the user's words
    const char* todo;     // what to do about it
};

// Every cause, in the order of docs/messages.md.
std::span<const CauseWording> MessageCatalogue();
const CauseWording& WordingOf(Cause cause);

// "<what happened> <what to do> <detail>". `todo`, when given, stands in for the catalogue's
// advice where the failure knows a more exact one (the group to join).
std::string Explain(Cause cause, std::string_view detail, std::string_view todo = {});

// The detail of a message Explain made, without its cause's words; any other text as it is.
std::string_view DetailOf(std::string_view text);

// A message of cause `from` told as one of cause `to`, its detail kept; any other text as it is.
std::string Reword(std::string_view text, Cause from, Cause to);

// Whether `text` is one Explain made: it begins with what a cause's failure happened.
bool IsExplained(std::string_view text);

// The cause whose words open a message of `status` whose text no cause worded, if the status
// has one: the status's own plain meaning, never one of the several causes that share it.
const CauseWording* PlainWordingOf(ViStatus status);

// The failure of `cause`: its status with the explained detail.
Outcome Explained(Cause cause, std::string_view detail, std::string_view todo = {});

} // namespace qv5318
