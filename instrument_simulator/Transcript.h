// Lines of the transcript: one per received line ("> "), reply ("< ") or event ("# ").
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace qvsim {

// The text with its final LF dropped and anything unprintable written as \xNN (a backslash as
// \\), so every entry stays on one line whatever the bytes were.
std::string TranscriptLine(std::string_view prefix, std::string_view text);

// The time a line of the transcript begins with (--log-times): UTC with milliseconds and a
// blank after it, "2026-12-25T09:56:06.271Z ", the form of qv5318-log's time column, so that a
// night's log and the instrument's transcript line up.
std::string TranscriptTime(std::chrono::system_clock::time_point time);

} // namespace qvsim
