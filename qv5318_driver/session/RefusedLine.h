// A line that got no reply while the instrument still answers. An instrument that discards the
// rest of a line after an error never reads back the line's check values, so a refused command
// looks like silence. Before it is called that, the instrument's status and error queue are read;
// the error is the line's own only when a clean resend of the line is refused the same way (a
// byte damaged on the way also draws an error and no reply, and then the resend is answered).
// So the refusal is the call's own status, and the next call is not blamed for it.
#pragma once

#include "ScpiClient.h"

#include <string_view>

namespace qv5318 {

class Session;

// Scpi().Query(line), with a refused line told as the instrument's error, and an error field in
// place of the reply as the instrument's error (its queue then cleared).
QueryReply QueryRefusable(Session& s, std::string_view line);

// Scpi().AwaitedQuery(line, limits), the same; a reply is looked into only once overdue (the
// instrument's work should long be done), never while the maximum time may merely be short.
AwaitedReply AwaitRefusable(Session& s, std::string_view line, const AwaitLimits& limits);

} // namespace qv5318
