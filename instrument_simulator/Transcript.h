// Lines of the transcript: one per received line ("> "), reply ("< ") or event ("# ").
#pragma once

#include <string>
#include <string_view>

namespace qvsim {

// The text with its final LF dropped and anything unprintable written as \xNN (a backslash as
// \\), so every entry stays on one line whatever the bytes were.
std::string TranscriptLine(std::string_view prefix, std::string_view text);

} // namespace qvsim
