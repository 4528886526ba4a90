// Helpers for the plain-words detail of a failure.
#pragma once

#include <string>
#include <string_view>

namespace qv5318 {

// The text in double quotes, control and non-ASCII bytes escaped as \xNN, cut to about
// maxChars in its middle ("..." between its start and its end) so a long command or reply
// cannot crowd out the rest of a message.
std::string Quoted(std::string_view text, std::size_t maxChars = 48);

// At most maxChars of the text: its start and end with "..." between them, so that a long device
// path keeps the parts that tell it apart and leaves room for the reason after it.
std::string ShortenedInTheMiddle(std::string_view text, std::size_t maxChars = 64);

// Text from outside (a path, a device name, an argument) made safe for a terminal or a log
// without quotes: cut in its middle to maxChars bytes, then every byte that is not printable
// ASCII, and the backslash, written \xNN as Quoted writes them.
std::string Printable(std::string_view text, std::size_t maxChars = 96);

// ASCII case-insensitive equality.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// Whether `text` begins with `prefix`, ASCII case ignored.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

} // namespace qv5318
