// Text from outside (an argument, a driver message, a log file read back) made safe to show.
#pragma once

#include <string>
#include <string_view>

namespace qvlog {

// The text with control characters (C0, DEL, C1) and bytes that are not UTF-8 written as \xNN
// and a backslash as \\, so that it cannot move the cursor or recolour a terminal and stays on
// one line. Printable UTF-8 (°C, umlauts) stays as it is.
std::string Printable(std::string_view text);

// Printable(text) in single quotes, cut to about maxChars with "..." so that a long argument
// cannot crowd out the rest of a message.
std::string Quoted(std::string_view text, std::size_t maxChars = 40);

// Printable(path) in single quotes, whole up to kPathChars; a longer one keeps its start and its
// end (the file's name) with "..." between. Paths the user gave must stay recognisable, while a
// hostile one cannot flood a message.
inline constexpr std::size_t kPathChars = 240;
std::string QuotedPath(std::string_view path);

// The length of the longest prefix of `text` that is whole UTF-8 characters.
std::size_t WholeUtf8Prefix(std::string_view text, std::size_t maxBytes);

} // namespace qvlog
