// A settings file for qv5318-log, as a service reads it: the long options one a line, without
// their dashes ("interval=10s", "quiet"); blank lines and lines starting with # are skipped.
// `--config FILE` on the command line stands for the file's options, in their place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvlog {

struct ConfigLine {
    int number = 0;       // in the file, from 1
    std::string argument; // "--interval=10s"
};

struct ConfigArguments {
    std::vector<ConfigLine> lines;
    std::string error; // why the file cannot be used, one line; "" when it can
};

// The options of a settings file's text. `name` is the file as messages show it.
ConfigArguments ConfigFileArguments(std::string_view text, const std::string& name);

// Reads the file at `path` (a regular file of at most 64 KiB) and takes its options.
ConfigArguments ReadConfigFile(const std::string& path);

// The arguments with each --config FILE replaced by the file's options; `error` says why one
// cannot be. `check` tells why one argument alone is wrong, so that a bad line is named by its
// file and number.
struct ExpandedArguments {
    std::vector<std::string> arguments;
    std::string error;
};
ExpandedArguments ExpandConfigFiles(const std::vector<std::string>& arguments,
                                    std::string (*check)(const std::string& argument));

} // namespace qvlog
