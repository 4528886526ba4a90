// The simulated instrument: takes one received line and the time it is acted on, runs its
// commands against the instrument's state and gives back the response and when it is ready.
#pragma once

#include "Acquisition.h"
#include "ErrorQueue.h"
#include "Personality.h"
#include "Scenario.h"
#include "Settings.h"
#include "SimTime.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvsim {

// Readings the instrument can hold; a larger scan is refused with -221.
inline constexpr std::size_t kReadingMemory = 50000;

struct InstrumentOptions {
    std::string idnModel = "QV5318";
    std::optional<int> floodFetchCount; // FETC? answers this many readings, whatever was taken
    Personality personality;
};

// Whether the command table knows `header` ("ROUT:CHAN:DEL", "SYST:ERR?"), as a whole header
// from the root.
bool IsKnownHeader(std::string_view header);

struct Response {
    std::string text; // fields joined with ';' and the line end; empty when the line held no query
    SimTime readyAt;  // FETC? and *OPC? wait for the scan to finish
};

struct ScanState {
    bool taken = false; // an INIT succeeded since *RST and since the last failed INIT
    SimTime end{};
    std::vector<Reading> readings;

    bool RunningAt(SimTime time) const { return taken && time < end; }
};

class Instrument {
public:
    Instrument(const ScenarioConfig& scenario, InstrumentOptions options);

    Response Execute(std::string_view line, SimTime now);
    // A received line was longer than the input buffer and discarded.
    void ReportInputOverrun();

    const InstrumentSettings& Settings() const { return m_settings; }
    InstrumentOptions& Options() { return m_options; }
    // SIGUSR1: every injected fault gone; the personality stays.
    void ClearFaults();

    // The command handlers' view of the instrument.
    struct State {
        InstrumentSettings& settings;
        ErrorQueue& errors;
        ScanState& scan;
        Scenario& scenario;
        const InstrumentOptions& options;
    };

private:
    InstrumentSettings m_settings;
    ErrorQueue m_errors;
    ScanState m_scan;
    Scenario m_scenario;
    InstrumentOptions m_options;
};

} // namespace qvsim
