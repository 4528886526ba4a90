// qv5318-sim: the simulated instrument on a pseudo-terminal.
#include "Server.h"
#include "SimulatorCommandLine.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

int g_signalPipe[2] = {-1, -1};

// Only write(2) is safe here; the poll loop does the rest.
void OnSignal(int signal) {
    const char code = signal == SIGUSR1 ? 'U' : 'T';
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalPipe[1], &code, 1);
}

bool InstallSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            return false;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const qvsim::ParsedCommandLine parsed = qvsim::ParseCommandLine(arguments);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "qv5318-sim: %s\nTry 'qv5318-sim --help' for more information.\n",
                     parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help || parsed.options.version) {
        const std::string text = parsed.options.help ? qvsim::UsageText() : qvsim::VersionText();
        if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
            std::perror("qv5318-sim: cannot write to standard output");
            return 1;
        }
        return 0;
    }
    // The terminal's path goes to standard output; without one nobody would learn it, and the
    // terminal opened next could take its descriptor and get the path written into it.
    if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        std::fputs("qv5318-sim: standard output is closed, so nobody would learn the terminal's "
                   "path; start it with standard output open.\n",
                   stderr);
        return 1;
    }
    if (!InstallSignals()) {
        std::perror("qv5318-sim: cannot set up signal handling");
        return 1;
    }
    // Paced replies are timed to the microsecond; the kernel's default 50 us timer slack would
    // blur that.
    prctl(PR_SET_TIMERSLACK, 1UL);
    qvsim::Server server(parsed.options);
    return server.Run(g_signalPipe[0]);
}
