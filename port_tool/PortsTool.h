// qv5318-ports: list the serial ports, find the instrument, set and show the port aliases.
#pragma once

#include "FileTrust.h"
#include "SerialPorts.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace qv5318_ports {

// Everything the tool reads from outside, so that tests can hand in their own.
struct ToolContext {
    std::map<std::string, std::string> environment;
    std::filesystem::path sysRoot = "/sys";
    std::filesystem::path devRoot = "/dev";
    std::filesystem::path consolesFile = "/proc/consoles";  // with sysRoot, tells the console
    std::string systemFile;                                 // empty: /etc/qv5318/ports.conf
    qv5318::TrustRules trust = qv5318::ProcessTrustRules(); // which ports.conf may be read
    UserGroups user;
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
};

// The process's environment, user and standard streams.
ToolContext ProcessContext();

// Exit status: 0 done, 1 failed (nothing found, a bad or unwritable file), 2 bad usage.
int RunPortsTool(const std::vector<std::string>& arguments, const ToolContext& context);

} // namespace qv5318_ports
