// Pyrova's whole sequence through the real driver library, without a window, against the
// simulated instrument: Initialize Device (open with the fixed options), Setup Scan (22 calls),
// Start Scan (2 calls), then Setup Scan once more to show what the cache saves. Times come from
// the clock around the calls; bytes and round trips from the instrument's own transcript.
//
//   pyrova_sequence_bench --baud N --transcript FILE [--runs R]
//
// QV5318_ASRL1 names the simulator's terminal (and the baud rate), as for Pyrova itself.
#include "PyrovaCalls.h"
#include "WireTranscript.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using pyrova_bench::WireTraffic;
using Clock = std::chrono::steady_clock;

enum Phase { kInitialize, kSetupScan, kStartScan, kSetupAgain, kPhaseCount };
constexpr std::array<const char*, kPhaseCount> kPhaseNames{"Initialize", "Setup Scan", "Start Scan",
                                                           "Setup Scan again"};
constexpr int kConfigurationCalls = 15;

struct Arguments {
    long baud = 0;
    std::string transcript;
    int runs = 5;
};

bool ParseArguments(int argc, char** argv, Arguments& arguments) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        if (flag == "--baud") {
            arguments.baud = std::strtol(argv[i + 1], nullptr, 10);
        } else if (flag == "--transcript") {
            arguments.transcript = argv[i + 1];
        } else if (flag == "--runs") {
            arguments.runs = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && arguments.baud > 0 && !arguments.transcript.empty() &&
           arguments.runs > 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::size_t LinesSoFar(const std::string& transcript) {
    return pyrova_bench::ReceivedLineCount(
        pyrova_bench::ParseTranscript(pyrova_bench::ReadWholeFile(transcript)));
}

// The transcript once the last reply is in it too: the instrument notes a reply after its last
// byte has left, so the driver may already have it. Every line of Pyrova's sequence is answered.
std::vector<pyrova_bench::WireEntry> CompleteTranscript(const std::string& transcript) {
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(2);
    while (true) {
        std::vector<pyrova_bench::WireEntry> entries =
            pyrova_bench::ParseTranscript(pyrova_bench::ReadWholeFile(transcript));
        const std::size_t lines = pyrova_bench::ReceivedLineCount(entries);
        if (entries.size() >= 2 * lines || Clock::now() > giveUp) {
            return entries;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool SameTraffic(const WireTraffic& a, const WireTraffic& b) {
    return a.bytesOut == b.bytesOut && a.bytesIn == b.bytesIn && a.lines == b.lines &&
           a.roundTrips == b.roundTrips;
}

std::string Message(ViSession session, ViStatus status) {
    ViChar text[QV5318_ERROR_MESSAGE_SIZE] = {};
    QV5318_error_message(session, status, text);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (!ParseArguments(argc, argv, arguments)) {
        std::fprintf(stderr,
                     "usage: pyrova_sequence_bench --baud N --transcript FILE [--runs R]\n");
        return 2;
    }

    std::array<std::vector<double>, kPhaseCount> seconds;
    std::array<WireTraffic, kPhaseCount> traffic{};
    for (int run = 0; run < arguments.runs; ++run) {
        std::array<std::size_t, kPhaseCount + 1> marks{};
        marks[0] = LinesSoFar(arguments.transcript);
        ViSession session = VI_NULL;
        ViReal64 readings[pyrova_bench::kReadingCapacity] = {};
        ViInt32 count = 0;
        for (int phase = 0; phase < kPhaseCount; ++phase) {
            const Clock::time_point start = Clock::now();
            ViStatus status = VI_SUCCESS;
            switch (phase) {
            case kInitialize:
                status = pyrova_bench::InitializeDevice(pyrova_bench::kOptions, &session);
                break;
            case kSetupScan:
            case kSetupAgain:
                status = pyrova_bench::SetupScan(session);
                break;
            case kStartScan:
                status = pyrova_bench::StartScan(session, readings, count);
                break;
            }
            seconds[phase].push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (status != VI_SUCCESS) {
                std::fprintf(stderr, "%s failed: %s\n", kPhaseNames[phase],
                             Message(session, status).c_str());
                QV5318_close(session);
                return 1;
            }
            // Every call waits for its reply, so its line is in the transcript by now.
            marks[phase + 1] = LinesSoFar(arguments.transcript);
        }
        QV5318_close(session);
        if (count != 10) {
            std::fprintf(stderr, "Start Scan fetched %d readings, not 10\n", count);
            return 1;
        }

        const std::vector<pyrova_bench::WireEntry> entries =
            CompleteTranscript(arguments.transcript);
        for (int phase = 0; phase < kPhaseCount; ++phase) {
            const WireTraffic now =
                pyrova_bench::TrafficOfLines(entries, marks[phase], marks[phase + 1]);
            if (run > 0 && !SameTraffic(now, traffic[phase])) {
                std::fprintf(stderr, "%s sent different bytes in run %d\n", kPhaseNames[phase],
                             run + 1);
                return 1;
            }
            traffic[phase] = now;
        }
    }

    const double baud = static_cast<double>(arguments.baud);
    std::printf("Pyrova's sequence through libQV5318_32 at %ld baud, median of %d runs\n",
                arguments.baud, arguments.runs);
    std::printf("%-17s %9s %7s %6s %6s %9s %7s\n", "", "time ms", "out B", "in B", "trips",
                "limit ms", "ratio");
    WireTraffic total;
    double totalSeconds = 0.0;
    double totalLimit = 0.0;
    for (int phase = 0; phase < kPhaseCount; ++phase) {
        const WireTraffic& t = traffic[phase];
        const double scan = phase == kStartScan ? pyrova_bench::kScanSeconds : 0.0;
        const double limit = static_cast<double>(t.Bytes()) * 10.0 / baud + scan;
        const double median = Median(seconds[phase]);
        std::printf("%-17s %9.1f %7zu %6zu %6zu %9.1f %7.3f\n", kPhaseNames[phase], median * 1e3,
                    t.bytesOut, t.bytesIn, t.roundTrips, limit * 1e3, median / limit);
        std::printf("RESULT pyrova baud=%ld phase=%d seconds=%.6f out=%zu in=%zu trips=%zu "
                    "lines=%zu limit=%.6f\n",
                    arguments.baud, phase, median, t.bytesOut, t.bytesIn, t.roundTrips, t.lines,
                    limit);
        if (phase != kSetupAgain) {
            total.bytesOut += t.bytesOut;
            total.bytesIn += t.bytesIn;
            total.roundTrips += t.roundTrips;
            totalSeconds += median;
            totalLimit += limit;
        }
    }
    std::printf("%-17s %9.1f %7zu %6zu %6zu %9.1f %7.3f\n", "Sequence (1-3)", totalSeconds * 1e3,
                total.bytesOut, total.bytesIn, total.roundTrips, totalLimit * 1e3,
                totalSeconds / totalLimit);
    std::printf("(limit: bytes x 10 bits / baud, plus %.0f ms of simulated scan in Start Scan)\n",
                pyrova_bench::kScanSeconds * 1e3);

    const WireTraffic& setup = traffic[kSetupScan];
    const WireTraffic& again = traffic[kSetupAgain];
    std::printf("Setup Scan: %zu lines, %zu round trips for %d configuration calls%s\n",
                setup.lines, setup.roundTrips, kConfigurationCalls,
                setup.lines == setup.roundTrips && setup.roundTrips <= kConfigurationCalls
                    ? " (at most one each)"
                    : " (MORE THAN ONE FOR SOME CALL)");
    std::printf("Second Setup Scan with Cache=1: %zu bytes out against %zu, %.3f of the first\n",
                again.bytesOut, setup.bytesOut,
                static_cast<double>(again.bytesOut) / static_cast<double>(setup.bytesOut));
    return 0;
}
