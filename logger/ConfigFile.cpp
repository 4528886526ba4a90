/*
 * Turns settings files into ordinary command-line arguments. ExpandConfigFiles walks the argument
 * list and puts a file's options where its --config stood; ReadConfigFile loads the file within a
 * size limit, and ConfigFileArguments splits the text into numbered lines. The option names and
 * values are judged by the caller's check function, so this code needs to know only the few names
 * it refuses. The first error stops the work and is handed up as text.
 */
#include "ConfigFile.h"

#include "Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvlog {
namespace {

constexpr std::size_t kLongestFile = 64 * 1024;

// Takes '\r' off the end as well, so files with CRLF line ends read the same.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Options that make no sense in a file: they do not log, or would read another file.
bool RefusedInFile(std::string_view name) {
    return name == "help" || name == "version" || name == "config";
}

} // namespace

ConfigArguments ConfigFileArguments(std::string_view text, const std::string& name) {
    ConfigArguments result;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        // Clamping to the size lets a last line without a line break count; start then lands past
        // the end and the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::string_view option = line;
        if (option.starts_with("--")) {
            option.remove_prefix(2);
        }
        const std::size_t equals = option.find('=');
        const std::string_view key = Trimmed(option.substr(0, equals));
        const std::string where = name + " line " + std::to_string(number) + ": ";
        // With "--" already removed, a leading dash means three or more were written. Capitals and
        // inner spaces are refused as well.
        if (key.empty() || key.front() == '-' ||
            key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != key.npos) {
            result.error = where + Quoted(line, 60) +
                           " is not an option: write one a line as name=value (interval=10s) or "
                           "a name alone (quiet)";
            return result;
        }
        if (RefusedInFile(key)) {
            result.error = where + Quoted(key, 20) + " cannot be in a settings file";
            return result;
        }
        std::string argument = "--" + std::string(key);
        if (equals != option.npos) {
            // Name and value stay one argument: "interval = 10s" becomes "--interval=10s". A '#'
            // later in the line is part of the value.
            argument += "=" + std::string(Trimmed(option.substr(equals + 1)));
        }
        result.lines.push_back({number, std::move(argument)});
    }
    return result;
}

ConfigArguments ReadConfigFile(const std::string& path) {
    ConfigArguments result;
    const std::string name = QuotedPath(path);
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the check on the open
    // descriptor then turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        result.error = "cannot read the settings file " + name + ": " + std::strerror(errno);
        return result;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        result.error = "the settings file " + name + " is not a regular file";
        return result;
    }
    std::string text;
    char buffer[8192];
    ssize_t n = 0;
    // Reading stops once the text is over the limit, which is how a file that is too long is
    // noticed; one of exactly 64 KiB passes. An interrupted read returns -1, adds nothing and is
    // tried again.
    while (text.size() <= kLongestFile &&
           ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))) {
        text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
    // Saved first because close may change errno.
    const int readError = errno;
    ::close(fd);
    if (n < 0) {
        result.error = "cannot read the settings file " + name + ": " + std::strerror(readError);
    } else if (text.size() > kLongestFile) {
        result.error =
            "the settings file " + name + " is longer than 64 KiB; is it the right file?";
    } else {
        result = ConfigFileArguments(text, name);
    }
    return result;
}

ExpandedArguments ExpandConfigFiles(const std::vector<std::string>& arguments,
                                    std::string (*check)(const std::string& argument)) {
    ExpandedArguments result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string path;
        if (argument == "--config") {
            if (i + 1 == arguments.size()) {
                result.error = "option --config needs a value: FILE";
                return result;
            }
            path = arguments[++i];
        } else if (argument.starts_with("--config=")) {
            // 9 is the length of "--config=".
            path = argument.substr(9);
        } else {
            result.arguments.push_back(argument);
            continue;
        }
        const ConfigArguments read = ReadConfigFile(path);
        if (!read.error.empty()) {
            result.error = "option --config: " + read.error;
            return result;
        }
        for (const ConfigLine& line : read.lines) {
            // Checking each line here, while its number is known, lets the message name the file
            // and line; the flat list no longer holds them.
            if (const std::string problem = check(line.argument); !problem.empty()) {
                result.error = "option --config: " + QuotedPath(path) + " line " +
                               std::to_string(line.number) + ": " + problem;
                return result;
            }
            result.arguments.push_back(line.argument);
        }
    }
    return result;
}

} // namespace qvlog
