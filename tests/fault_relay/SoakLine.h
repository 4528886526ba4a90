// One soak line: Pyrova's presses, as scan_control makes them, through the real driver library
// and a fault relay to the simulated instrument, with one planted fault in each cycle. Every call
// is timed and judged against the relay's ground truth (SoakChecks.h); once the faults stop, the
// next Initialize Device, Setup Scan and Start Scan must succeed.
#pragma once

#include "FaultRelay.h"
#include "SoakChecks.h"

#include <QV5318.h>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fault_relay {

struct SoakOptions {
    std::string resource = "ASRL1::INSTR"; // its QV5318_ASRLn names the relay's link
    int cycles = 60;
    std::uint64_t seed = 1;
    // The soak's sessions open with Pyrova's options and this reply timeout, so that a fault
    // costs a fraction of a second; the fetch's maximum time is short for the same reason. The
    // last cycle, on the clean line, opens exactly as Initialize Device does.
    std::chrono::milliseconds replyTimeout{500};
    ViInt32 fetchMaxTimeMs = 2000;
    std::vector<FaultKind> faults{kFaultKinds.begin(), kFaultKinds.end()}; // one drawn a cycle
    double hitChance = 0.3;        // per line the armed fault could hit
    double reinitChance = 1.0 / 6; // Initialize Device pressed again in a cycle
};

// The longest a call may take: its maximum time, the wire time of its longest legitimate reply,
// and the reply timeout (a resynchronisation before it), with room for two busy cores.
std::chrono::milliseconds CallBound(const std::string& name, std::chrono::milliseconds timeout,
                                    ViInt32 fetchMaxTimeMs);

struct OutcomeCounts {
    int applied = 0; // times the fault was planted
    int calls = 0;   // calls that ended after it, before the next fault
    int succeeded = 0;
    int failed = 0;
    int wrong = 0;           // calls that succeeded wrongly
    int faultsWithWrong = 0; // faults after which at least one did
    int undetectable = 0;
    int overBound = 0;
};

struct Finding {
    std::string summary; // one line
    std::string detail;  // the relay's log around it
};

struct LineReport {
    std::uint64_t seed = 0;
    std::string resource;
    int cycles = 0;
    int calls = 0;
    std::map<std::string, OutcomeCounts> perFault; // by fault name; "no fault yet" first
    std::map<std::string, int> perStatus;          // every call's status, by name
    // The longest call of each kind (open, setup, initiate, fetch, close) and its bound, ms.
    std::map<std::string, std::pair<long, long>> longest;
    std::vector<Finding> wrong; // wrong successes
    std::vector<Finding> overBound;
    std::vector<std::string> undetectable;
    std::vector<std::string> harness; // faults of the soak itself (the line never settled...)
    // Whether the faulted session's next Setup Scan and Start Scan succeed on the clean line.
    std::string oldSession;
    bool finalCycleSucceeded = false;
    std::string finalCycle; // what the last, clean cycle did
};

LineReport RunSoakLine(FaultRelay& relay, const SoakOptions& options);

// A status's name (VI_ERROR_TMO), or its code in hex.
std::string StatusName(ViStatus status);

} // namespace fault_relay
