// The option string of InitWithOptions, parsed into plain values before anything is applied.
#pragma once

#include "Outcome.h"

#include <QV5318.h>
#include <string>
#include <string_view>

namespace qv5318 {

// Timeout of a command's reply before the wire time is added, unless DriverSetup sets one.
inline constexpr int kDefaultTimeoutMs = 2000;
inline constexpr int kMaxTimeoutMs = 3600000;

struct DriverSetup {
    int timeoutMs = kDefaultTimeoutMs;
    bool timeoutGiven = false; // Timeout= was in the string: it wins over a port's own timeout
};

struct Options {
    bool rangeCheck = true;
    bool queryInstrStatus = false;
    bool cache = true;
    bool simulate = false;
    bool recordCoercions = false;
    bool interchangeCheck = false;
    DriverSetup driverSetup;
};

// On failure the detail says what was wrong, in plain words.
struct OptionsParse : Outcome {
    Options options;
};

// "Name=Value" entries separated by commas; names and values case-insensitive; blanks around
// names and values ignored; DriverSetup takes the rest of the string. An empty string gives the
// defaults. Each malformed kind has its own status.
OptionsParse ParseOptions(std::string_view text);

// DriverSetup's value: "Key=Value" entries separated by ';' or ','. Known key: Timeout (ms).
OptionsParse ParseDriverSetup(std::string_view text, Options options);

} // namespace qv5318
