// An in-process scripted instrument behind a ScriptedTransport, for the operation tests.
#pragma once

#include "ScriptedTransport.h"

#include <map>
#include <memory>
#include <string>

namespace driver_test {

struct ScriptedInstrument {
    std::string identity = "QVLABS,QV5318,MY00001,1.0";
    std::string resetReply = "1";
    std::string readings = "+2.3000000E+01";
    // A line containing the key gets the error in its SYST:ERR? field.
    std::map<std::string, std::string> errors;
    bool silent = false;           // answers nothing
    std::string eventEnable = "0"; // the *ESE register, the driver's marker after a fault

    // A transport whose peer answers like this instrument; the peer records what was written.
    std::unique_ptr<ScriptedTransport> Connect(std::shared_ptr<ScriptedPeer>& peer);
};

} // namespace driver_test
