// A copy of the simulated instrument's core fed every line the real instrument received, in the
// same order: it tells, without asking the instrument, what each line did there. The two run
// the same code on the same lines, so they agree on everything but the readings' noise and the
// exact moment a line is acted on.
#pragma once

#include "Instrument.h"

#include <string>
#include <string_view>
#include <vector>

namespace fault_relay {

struct LineVerdict {
    bool answered = false;   // the line gets a reply (it holds a query)
    bool startsScan = false; // it started a scan, so the stored readings are new from here
    // The errors its commands caused, as SYST:ERR? gives them (also those a *CLS later in the
    // line wiped from the queue).
    std::vector<std::string> errors;
};

class ShadowInstrument {
public:
    ShadowInstrument();

    // Runs the line at `now` (time since the relay started). The real instrument acts on it
    // a little later, once its bytes have crossed the line; for the scan that only matters when
    // a scan may still be running, which the relay rules out before every INIT.
    LineVerdict Execute(std::string_view line, qvsim::SimTime now);

private:
    qvsim::SimTime ScanEnd(qvsim::SimTime now);

    qvsim::Instrument m_instrument;
};

} // namespace fault_relay
