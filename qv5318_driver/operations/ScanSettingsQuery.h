// Before a scan starts: when the settings its duration and reading count depend on are not all
// known as the instrument confirmed them (a fault during Setup Scan left a line unconfirmed), the
// driver asks the instrument for the missing ones, so that the fetch can tell a dead instrument
// from a long scan and holds a reply to the scan's count.
#pragma once

#include "Session.h"

namespace qv5318 {

// Asks for the instrument-level scan settings the session does not know (one query line), and
// records what the instrument answers; nothing when all are known or nothing can be asked.
void AskMissingScanSettings(Session& s);

} // namespace qv5318
