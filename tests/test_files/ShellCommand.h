// Running a shell command line to its end and reading what it printed, for tests of the
// programs' exit statuses and texts. Paths in a command go through ShellQuoted: a clone or a
// temporary folder may lie under a path with spaces or quotes.
#pragma once

#include <string>
#include <string_view>

namespace test_files {

// `text` as one shell word: in single quotes, each ' written as '\''.
std::string ShellQuoted(std::string_view text);

struct ShellRun {
    int status = -1; // the exit status; -1 when the shell could not run or the command died
    std::string out; // its standard output (with whatever the command line sends there)
};

// Runs `command` with /bin/sh and reads its standard output to the end.
ShellRun RunShell(const std::string& command);

} // namespace test_files
