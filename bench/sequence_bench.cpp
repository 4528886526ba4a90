// Pyrova's whole sequence through the real driver library, without a window, against the
// simulated instrument: Initialize Device (open with the fixed options), Setup Scan (22 calls),
// Start Scan (2 calls), then Setup Scan once more to show what the cache saves. Last, on a new
// session opened without the reset, Setup Scan twice: the driver cannot know the instrument's
// settings then, so it sends what it sent before its cache knew the reset state, the baseline of
// the first and of the repeated Setup Scan. Times come from the clock around the calls; bytes and
// round trips from the instrument's own transcript.
//
//   pyrova_sequence_bench --baud N --transcript FILE [--runs R] [--lines-out FILE]
//                         [--keep-going 1]
//
// Prints one RESULT line per phase and run; scripts/bench takes the medians. --lines-out writes
// the lines of the three buttons and the repeated Setup Scan as the last run sent them,
// "PHASE Q TEXT" (answered) or "PHASE W TEXT", for the peers that send the same. QV5318_ASRL1
// names the simulator's terminal (and the baud rate), as for Pyrova. With --keep-going 1 a Setup
// Scan that fails (an instrument that refuses a setting) is told on standard error and timed like
// any other; Initialize and Start Scan must still succeed.
#include "PyrovaBenchCalls.h"
#include "WireTranscript.h"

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

enum Phase {
    kInitialize,
    kSetupScan,
    kStartScan,
    kSetupAgain,
    kSetupUnknownState,
    kSetupAgainUnknownState,
    kPhaseCount
};
constexpr std::array<const char*, kPhaseCount> kPhaseNames{"Initialize",
                                                           "Setup Scan",
                                                           "Start Scan",
                                                           "Setup Scan again",
                                                           "Setup Scan, state unknown",
                                                           "Setup Scan again, state unknown"};
// The phases a peer replays: what Pyrova's buttons send on one session.
constexpr int kPeerPhases = kSetupUnknownState;

struct Arguments {
    long baud = 0;
    std::string transcript;
    int runs = 1;
    std::string linesOut;
    bool keepGoing = false;
};

bool ParseArguments(int argc, char** argv, Arguments& arguments) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        if (flag == "--baud") {
            arguments.baud = std::strtol(argv[i + 1], nullptr, 10);
        } else if (flag == "--transcript") {
            arguments.transcript = argv[i + 1];
        } else if (flag == "--lines-out") {
            arguments.linesOut = argv[i + 1];
        } else if (flag == "--keep-going") {
            arguments.keepGoing = std::string_view(argv[i + 1]) == "1";
        } else if (flag == "--runs") {
            arguments.runs = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && arguments.baud > 0 && !arguments.transcript.empty() &&
           arguments.runs > 0;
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

// The received lines of `entries`, each marked Q when a reply follows it, else W.
std::vector<std::string> SentLines(const std::vector<pyrova_bench::WireEntry>& entries) {
    std::vector<std::string> lines;
    for (const pyrova_bench::WireEntry& entry : entries) {
        if (entry.received) {
            lines.push_back("W " + entry.text);
        } else if (!lines.empty()) {
            lines.back()[0] = 'Q';
        }
    }
    return lines;
}

bool WriteLines(const std::string& path,
                const std::array<std::vector<std::string>, kPhaseCount>& lines) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    for (int phase = 0; phase < kPeerPhases; ++phase) {
        for (const std::string& line : lines[phase]) {
            std::fprintf(file, "%d %s\n", phase, line.c_str());
        }
    }
    return std::fclose(file) == 0;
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
        std::fprintf(stderr, "usage: pyrova_sequence_bench --baud N --transcript FILE [--runs R] "
                             "[--lines-out FILE]\n");
        return 2;
    }

    const double baud = static_cast<double>(arguments.baud);
    std::array<std::vector<std::string>, kPhaseCount> lines;
    for (int run = 0; run < arguments.runs; ++run) {
        // Received lines in the transcript when each phase begins and ends.
        std::array<std::size_t, kPhaseCount> begin{};
        std::array<std::size_t, kPhaseCount> end{};
        std::array<double, kPhaseCount> seconds{};
        ViSession session = VI_NULL;
        ViReal64 readings[pyrova_bench::kReadingCapacity] = {};
        ViInt32 count = 0;
        for (int phase = 0; phase < kPhaseCount; ++phase) {
            if (phase == kSetupUnknownState) {
                QV5318_close(session);
                session = VI_NULL;
                const ViStatus opened =
                    pyrova_bench::InitializeWithoutReset(pyrova_bench::kOptions, &session);
                if (opened != VI_SUCCESS) {
                    std::fprintf(stderr, "Opening without the reset failed: %s\n",
                                 Message(session, opened).c_str());
                    return 1;
                }
            }
            begin[phase] = LinesSoFar(arguments.transcript);
            const Clock::time_point start = Clock::now();
            ViStatus status = VI_SUCCESS;
            switch (phase) {
            case kInitialize:
                status = pyrova_bench::InitializeDevice(pyrova_bench::kOptions, &session);
                break;
            case kSetupScan:
            case kSetupAgain:
            case kSetupUnknownState:
            case kSetupAgainUnknownState:
                status = pyrova_bench::SetupScan(session);
                break;
            case kStartScan:
                status = pyrova_bench::StartScan(session, readings, count);
                break;
            }
            seconds[phase] = std::chrono::duration<double>(Clock::now() - start).count();
            if (status != VI_SUCCESS) {
                std::fprintf(stderr, "%s failed: %s\n", kPhaseNames[phase],
                             Message(session, status).c_str());
                const bool setup = phase != kInitialize && phase != kStartScan;
                if (!(arguments.keepGoing && setup)) {
                    QV5318_close(session);
                    return 1;
                }
            }
            // Every call waits for its reply, so its line is in the transcript by now.
            end[phase] = LinesSoFar(arguments.transcript);
        }
        QV5318_close(session);
        if (count != 10) {
            std::fprintf(stderr, "Start Scan fetched %d readings, not 10\n", count);
            return 1;
        }

        const std::vector<pyrova_bench::WireEntry> entries =
            CompleteTranscript(arguments.transcript);
        for (int phase = 0; phase < kPhaseCount; ++phase) {
            const std::vector<pyrova_bench::WireEntry> own =
                pyrova_bench::EntriesOfLines(entries, begin[phase], end[phase]);
            lines[phase] = SentLines(own);
            const WireTraffic t = pyrova_bench::TrafficOfLines(entries, begin[phase], end[phase]);
            std::printf("RESULT pyrova baud=%ld phase=%d seconds=%.6f out=%zu in=%zu trips=%zu "
                        "lines=%zu limit=%.6f\n",
                        arguments.baud, phase, seconds[phase], t.bytesOut, t.bytesIn, t.roundTrips,
                        t.lines,
                        pyrova_bench::WireLimitSeconds(own, baud, pyrova_bench::kScanSeconds));
        }
        std::fflush(stdout);
    }
    if (!arguments.linesOut.empty() && !WriteLines(arguments.linesOut, lines)) {
        std::fprintf(stderr, "cannot write %s\n", arguments.linesOut.c_str());
        return 1;
    }
    return 0;
}
