// qv5318-log: see LogRun.h and qv5318-log(1).
#include "CommandLine.h"
#include "LogRun.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const qvlog::CommandLine command = qvlog::ParseCommandLine(arguments);
    if (!command.error.empty()) {
        WriteAll(STDERR_FILENO, "qv5318-log: " + command.error +
                                    "\nTry 'qv5318-log --help' for more information.\n");
        return 2;
    }
    switch (command.action) {
    case qvlog::CommandLine::Action::Help:
    case qvlog::CommandLine::Action::Version:
        if (!WriteAll(STDOUT_FILENO, command.action == qvlog::CommandLine::Action::Help
                                         ? qvlog::HelpText()
                                         : qvlog::VersionText())) {
            WriteAll(STDERR_FILENO, "qv5318-log: cannot write to standard output\n");
            return 1;
        }
        return 0;
    case qvlog::CommandLine::Action::Plot:
        return qvlog::RunPlot(command.plot);
    case qvlog::CommandLine::Action::Log:
        break;
    }
    return qvlog::RunLog(command.options);
}
