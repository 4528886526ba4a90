// Every status the driver knows, defined once with its name and its standard text.
#pragma once

#include <QV5318.h>
#include <span>
#include <string>

namespace qv5318 {

struct StatusInfo {
    ViStatus code;
    const char* name;
    const char* text;
};

// All known statuses, in the order of the table.
std::span<const StatusInfo> AllStatuses();

// The entry for a code, or nullptr when the driver does not know it.
const StatusInfo* FindStatus(ViStatus code);

// The text for a code; an unknown code gets a text naming it in hex.
std::string StatusText(ViStatus code);

} // namespace qv5318
