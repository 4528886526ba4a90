#include "ShadowInstrument.h"

namespace fault_relay {
namespace {

// The line's own SYST:ERR? takes the oldest entry of the queue. Entries of an error no line of
// the driver can cause (-363, an input overrun, which only the serial service reports) stand in
// front, so the line's own query takes those and its errors stay to be counted afterwards.
constexpr int kPadding = 10; // room for 10 errors of the line in the queue's 20
constexpr std::string_view kPaddingEntry = "-363,";
constexpr int kMaxErrorsRead = 2 * 20;

} // namespace

ShadowInstrument::ShadowInstrument() : m_instrument(qvsim::ScenarioConfig{}, {}) {}

qvsim::SimTime ShadowInstrument::ScanEnd(qvsim::SimTime now) {
    // *OPC? answers once the running scan has ended and changes nothing.
    return m_instrument.Execute("*OPC?", now).readyAt;
}

LineVerdict ShadowInstrument::Execute(std::string_view line, qvsim::SimTime now) {
    LineVerdict verdict;
    const qvsim::SimTime endBefore = ScanEnd(now);
    for (int i = 0; i < kPadding; ++i) {
        m_instrument.ReportInputOverrun();
    }
    verdict.answered = !m_instrument.Execute(line, now).text.empty();
    // A refused INIT (-213 while a scan runs, -221) leaves the end where it was.
    verdict.startsScan = ScanEnd(now) > endBefore;
    for (int i = 0; i < kMaxErrorsRead; ++i) {
        std::string entry = m_instrument.Execute("SYST:ERR?", now).text;
        if (!entry.empty() && entry.back() == '\n') {
            entry.pop_back();
        }
        if (entry.empty() || entry.starts_with("0,")) {
            break;
        }
        if (!entry.starts_with(kPaddingEntry)) {
            verdict.errors.push_back(std::move(entry));
        }
    }
    return verdict;
}

} // namespace fault_relay
