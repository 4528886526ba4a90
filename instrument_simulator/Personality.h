// How the instrument's parser and formatting behave, beyond the command set: the ways real SCPI
// instruments differ where the standards leave room. None of it is a fault, so SIGUSR1 keeps it.
#pragma once

#include "ScpiError.h"

#include <optional>
#include <string>

namespace qvsim {

// What an error does to the rest of its line.
enum class LineAbort {
    None,         // the commands after it still run (the default)
    CommandError, // a command error (-100 to -199) discards the rest, as IEEE 488.2 parsers do
    AnyError,     // any error discards the rest: a cruder parser
};

struct Personality {
    LineAbort lineAbort = LineAbort::None;
    bool errorReplies = false;  // a failed query answers its error field alone, ending its line
    bool shortReadings = false; // readings in the shortest form ("23.492", "9.9e+37"), not NR3
    std::optional<std::string> unknownHeader; // a header this card does not know: -113
    bool crlf = false;                        // replies end in CR LF

    // Whether `error` ends the line it came in.
    bool AbortsLine(ScpiError error) const {
        const int number = static_cast<int>(error);
        switch (lineAbort) {
        case LineAbort::None:
            return false;
        case LineAbort::CommandError:
            return number <= -100 && number > -200;
        case LineAbort::AnyError:
            return error != ScpiError::None;
        }
        return false;
    }
};

} // namespace qvsim
