/*
 * Quotes words for the shell and runs a command line through popen, collecting output until end of
 * file and only then calling pclose, which waits for the shell and yields its status.
 */
#include "ShellCommand.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace test_files {

std::string ShellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

ShellRun RunShell(const std::string& command) {
    ShellRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> chunk{};
    while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) {
        run.out.append(chunk.data(), n);
    }
    const int status = ::pclose(pipe);
    // Exit code 3 gives 3; a shell killed by a signal gives -1.
    run.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace test_files
