// The instrument's whole error queue, read entry by entry: without the status query on each line
// errors pile up there, and a failing call's own error is the newest, not the oldest.
#pragma once

#include "Outcome.h"
#include "ReplyParser.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv5318 {

class Session;

// The most entries read: an instrument's queue holds a few dozen at most; one that never
// answers "0,..." must not hold the call.
inline constexpr std::size_t kErrorQueueEntriesRead = 64;

struct ErrorQueueContents : Outcome {
    std::optional<InstrumentError> newest;
    std::optional<InstrumentError> oldest; // when older ones were waiting
    std::size_t older = 0;                 // entries before the newest
};

// SYST:ERR? until the queue answers 0 (or the most entries), then *CLS for the event status
// bits the errors set. A failure of the link or a reply that is no error entry is the outcome.
ErrorQueueContents ReadWholeErrorQueue(Session& s);

// The newest entry as the error of `line`, with what the queue held besides: "N older error(s)
// were waiting ...", or, when the newest is -350, that the queue was full and lost the line's own.
Outcome NewestErrorFor(const ErrorQueueContents& queue, std::string_view line);

} // namespace qv5318
