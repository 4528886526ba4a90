// An instrument that stops answering, through the real driver library and Pyrova's own calls:
// how long Setup Scan and Start Scan take to give up, and how many calls it takes to get a good
// reply again once the instrument answers. The simulated instrument is stopped with SIGSTOP (it
// reads nothing and answers nothing, the lines wait in the terminal) and continued with SIGCONT
// (it then answers everything it was sent meanwhile, late).
//
//   pyrova_dead_line_bench --simulator-pid PID
//
// Two faults on one session:
//  1. dead: right after Initialize Device the instrument stops; Setup Scan and Start Scan as the
//     dialog makes them; it comes back; then calls until one succeeds, and a whole Setup Scan and
//     Start Scan, which must succeed;
//  2. one late reply: the instrument stops for exactly one call and comes back after it; again
//     calls until one succeeds, then Setup Scan and Start Scan.
// The probe call is ConfigureTrigger with a trigger delay never set before, so the cache can
// never answer it without the instrument. QV5318_ASRL1 names the simulator's terminal.
#include "ScanControl.h"
#include "ScanSequence.h"
#include "ScanSettings.h"

#include <QV5318.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxProbeCalls = 10;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Message(ViSession session, ViStatus status) {
    ViChar text[QV5318_ERROR_MESSAGE_SIZE] = {};
    QV5318_error_message(session, status, text);
    return text;
}

// The state letter of /proc/PID/stat ('T' while stopped), or '?' when it cannot be read.
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')'); // the command name may hold spaces
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// Sends `signal` and waits until the process is stopped (or no longer stopped).
bool Signal(pid_t pid, int signal, bool stopped) {
    if (kill(pid, signal) != 0) {
        return false;
    }
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
    while ((ProcessState(pid) == 'T') != stopped) {
        if (Clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Press {
    double seconds = 0.0;
    int failures = 0;
    std::string lastFailure; // the driver's message for the last failing call
    int readings = 0;
};

// Setup Scan's statuses come back together, after its last call: the driver's detail then
// belongs to the last failure.
void Count(ViSession session, Press& press, ViStatus status) {
    if (status != VI_SUCCESS) {
        press.failures += 1;
        press.lastFailure = Message(session, status);
    }
}

Press SetupScan(ViSession session) {
    Press press;
    const Clock::time_point start = Clock::now();
    for (const ViStatus status : scan_sequence::ConfigureScan(session)) {
        Count(session, press, status);
    }
    press.seconds = SecondsSince(start);
    return press;
}

Press StartScan(ViSession session) {
    Press press;
    std::vector<ViReal64> readings(CScanControl::kReadingCapacity);
    ViInt32 count = 0;
    const Clock::time_point start = Clock::now();
    Count(session, press, QV5318_Initiate(session));
    Count(session, press,
          QV5318_FetchMultiPoint(session, scan_settings::kFetchMaxTimeMs,
                                 CScanControl::kReadingCapacity, readings.data(), &count));
    press.seconds = SecondsSince(start);
    press.readings = count;
    return press;
}

bool Healthy(const Press& press) {
    return press.failures == 0;
}

void Report(const char* what, const Press& press) {
    std::printf("  %-32s %8.2f s, %d failed calls", what, press.seconds, press.failures);
    if (press.failures > 0) {
        std::printf("; the last: %s", press.lastFailure.c_str());
    }
    std::printf("\n");
}

// One call that always reaches the instrument: each sets a trigger delay of its own, 1 ms, 2 ms...
ViStatus Probe(ViSession session) {
    static int calls = 0;
    calls += 1;
    return QV5318_ConfigureTrigger(session, QV5318_VAL_IMMEDIATE, 0.001 * calls);
}

// Calls the probe until one succeeds; returns how many calls that took, 0 if none did.
int CallsUntilGoodReply(ViSession session, double& seconds) {
    const Clock::time_point start = Clock::now();
    for (int call = 1; call <= kMaxProbeCalls; ++call) {
        if (Probe(session) == VI_SUCCESS) {
            seconds = SecondsSince(start);
            return call;
        }
    }
    seconds = SecondsSince(start);
    return 0;
}

void ReportRecovery(const char* fault, int calls, double seconds) {
    if (calls == 0) {
        std::printf("  no good reply within %d calls (%.2f s)\n", kMaxProbeCalls, seconds);
    } else {
        std::printf("  first good reply on call %d after the instrument answers again (%.2f s)\n",
                    calls, seconds);
    }
    std::printf("RESULT %s calls_to_good_reply=%d\n", fault, calls);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != "--simulator-pid") {
        std::fprintf(stderr, "usage: pyrova_dead_line_bench --simulator-pid PID\n");
        return 2;
    }
    const pid_t simulator = static_cast<pid_t>(std::atol(argv[2]));

    ViSession session = VI_NULL;
    const ViStatus opened = scan_sequence::OpenSession(&session);
    if (opened != VI_SUCCESS) {
        std::fprintf(stderr, "Initialize Device failed: %s\n", Message(session, opened).c_str());
        return 1;
    }

    std::printf("An instrument that stops answering after Initialize Device:\n");
    if (!Signal(simulator, SIGSTOP, true)) {
        std::fprintf(stderr, "cannot stop the simulated instrument (pid %d)\n", simulator);
        return 1;
    }
    const Press deadSetup = SetupScan(session);
    const Press deadStart = StartScan(session);
    if (!Signal(simulator, SIGCONT, false)) {
        std::fprintf(stderr, "cannot continue the simulated instrument\n");
        return 1;
    }
    Report("Setup Scan gives up after", deadSetup);
    Report("Start Scan gives up after", deadStart);
    std::printf("RESULT dead setup_seconds=%.3f start_seconds=%.3f\n", deadSetup.seconds,
                deadStart.seconds);
    double seconds = 0.0;
    int calls = CallsUntilGoodReply(session, seconds);
    ReportRecovery("dead", calls, seconds);
    const Press setupAgain = SetupScan(session);
    const Press startAgain = StartScan(session);
    Report("Setup Scan, instrument back", setupAgain);
    Report("Start Scan, instrument back", startAgain);
    const bool recovered = Healthy(setupAgain) && Healthy(startAgain) && startAgain.readings == 10;
    std::printf("RESULT dead recovered=%d\n", recovered ? 1 : 0);

    std::printf("One reply late (the instrument stops for one call):\n");
    if (!Signal(simulator, SIGSTOP, true)) {
        std::fprintf(stderr, "cannot stop the simulated instrument\n");
        return 1;
    }
    const Clock::time_point start = Clock::now();
    const ViStatus late = Probe(session);
    const double lateSeconds = SecondsSince(start);
    if (!Signal(simulator, SIGCONT, false)) {
        std::fprintf(stderr, "cannot continue the simulated instrument\n");
        return 1;
    }
    std::printf("  the call without its reply: %.2f s, %s\n", lateSeconds,
                Message(session, late).c_str());
    calls = CallsUntilGoodReply(session, seconds);
    ReportRecovery("late", calls, seconds);
    const Press setupLate = SetupScan(session);
    const Press startLate = StartScan(session);
    Report("Setup Scan after it", setupLate);
    Report("Start Scan after it", startLate);
    std::printf("RESULT late recovered=%d\n",
                Healthy(setupLate) && Healthy(startLate) && startLate.readings == 10 ? 1 : 0);
    QV5318_close(session);
    return 0;
}
