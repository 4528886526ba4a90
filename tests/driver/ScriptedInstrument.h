// An in-process scripted instrument behind a ScriptedTransport, for the operation tests.
#pragma once

#include "ScriptedTransport.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

namespace driver_test {

// A command the instrument does not know, where a line holds it: a command error there.
inline constexpr const char* kUnknownCommand = "UNKNOWN:HEADER";

struct ScriptedInstrument {
    std::string identity = "QVLABS,QV5318,MY00001,1.0";
    std::string resetReply = "1";
    std::string readings = "+2.3000000E+01";
    std::deque<std::string> readingCopies; // answered to FETC? first, one each, before `readings`
    bool omitReadings = false; // FETC? gives no field at all (some instruments on an error)
    // A line containing the key queues the error and sets the command error bit of the event
    // status register, which *ESR? answers and clears; SYST:ERR? takes the oldest entry.
    std::map<std::string, std::string> errors;
    // A line containing the key gets this answer to its *ESR?.
    std::map<std::string, std::string> statusFields;
    bool silent = false;           // answers nothing
    std::string eventEnable = "0"; // the *ESE register, which the driver's check values use
    int eventStatus = 0;
    // The scan's counts as the driver last set them, answered to TRIG:COUN? and SAMP:COUN?.
    std::map<std::string, std::string> counts{{"TRIG:COUN", "1"}, {"SAMP:COUN", "1"}};
    std::deque<std::string> queue;

    // A transport whose peer answers like this instrument; the peer records what was written.
    std::unique_ptr<ScriptedTransport> Connect(std::shared_ptr<ScriptedPeer>& peer);
};

} // namespace driver_test
