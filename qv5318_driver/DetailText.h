// Helpers for the plain-words detail of a failure.
#pragma once

#include <string>
#include <string_view>

namespace qv5318 {

// The text in double quotes, control and non-ASCII bytes escaped as \xNN, cut to about
// maxChars with "..." so a long command or reply cannot crowd out the rest of a message.
std::string Quoted(std::string_view text, std::size_t maxChars = 48);

// ASCII case-insensitive equality.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

} // namespace qv5318
