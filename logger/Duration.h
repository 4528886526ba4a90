// Durations on the command line: a whole number and a unit, as 500ms, 10s, 5m or 8h.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qvlog {

using Milliseconds = std::chrono::milliseconds;

struct ParsedDuration {
    std::optional<Milliseconds> value;
    std::string error; // why the text is not a duration from least to most; empty when it is
};

ParsedDuration ParseDuration(std::string_view text, Milliseconds least, Milliseconds most);

// The duration as the command line writes it, in the largest unit that keeps it whole: 500ms,
// 10s, 90s, 5m, 8h.
std::string DurationText(Milliseconds duration);

// A span for people: "850 ms", "1.3 s", "2 min 5 s", "3 h 20 min".
std::string SpanText(std::chrono::nanoseconds span);

} // namespace qvlog
