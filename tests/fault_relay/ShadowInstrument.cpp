#include "ShadowInstrument.h"

#include <algorithm>
#include <cctype>

namespace fault_relay {
namespace {

// A query of the line takes the oldest entry of the queue. Entries of an error no line of the
// driver can cause (-363, an input overrun, which only the serial service reports) stand in
// front, so the line's own queries take those and its errors stay to be counted afterwards.
constexpr int kPadding = 10; // room for 10 errors of the line in the queue's 20
constexpr std::string_view kPaddingEntry = "-363,";
constexpr int kMaxErrorsRead = 2 * 20;

void Pad(qvsim::Instrument& instrument) {
    for (int i = 0; i < kPadding; ++i) {
        instrument.ReportInputOverrun();
    }
}

// Takes every entry of the queue; returns those that are not padding.
std::vector<std::string> TakeErrors(qvsim::Instrument& instrument, qvsim::SimTime now) {
    std::vector<std::string> errors;
    for (int i = 0; i < kMaxErrorsRead; ++i) {
        std::string entry = instrument.Execute("SYST:ERR?", now).text;
        if (!entry.empty() && entry.back() == '\n') {
            entry.pop_back();
        }
        if (entry.empty() || entry.starts_with("0,")) {
            break;
        }
        if (!entry.starts_with(kPaddingEntry)) {
            errors.push_back(std::move(entry));
        }
    }
    return errors;
}

bool IsClear(std::string_view command) {
    std::string word;
    for (const char c : command) {
        if (static_cast<unsigned char>(c) > ' ') {
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return word == "*CLS";
}

} // namespace

ShadowInstrument::ShadowInstrument() : m_instrument(qvsim::ScenarioConfig{}, {}) {}

qvsim::SimTime ShadowInstrument::ScanEnd(qvsim::SimTime now) {
    // *OPC? answers once the running scan has ended and changes nothing.
    return m_instrument.Execute("*OPC?", now).readyAt;
}

LineVerdict ShadowInstrument::Execute(std::string_view line, qvsim::SimTime now) {
    LineVerdict verdict;
    // The errors, on a copy: a *CLS in the line wipes the errors of the commands before it from
    // the queue, but they were refused all the same (`*RT;*CLS` resets nothing). So each stretch
    // between *CLS commands runs by itself, with padding in front. (The first command after a
    // *CLS then starts at the root, as the driver's `;:` has it anyway.)
    qvsim::Instrument probe = m_instrument;
    std::string stretch;
    auto runStretch = [&] {
        if (!stretch.empty()) {
            Pad(probe);
            probe.Execute(stretch, now);
            const std::vector<std::string> errors = TakeErrors(probe, now);
            verdict.errors.insert(verdict.errors.end(), errors.begin(), errors.end());
            stretch.clear();
        }
    };
    std::string_view rest = line;
    while (true) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view command = rest.substr(0, semicolon);
        if (IsClear(command)) {
            runStretch();
            probe.Execute("*CLS", now);
        } else {
            stretch += (stretch.empty() ? "" : ";") + std::string(command);
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(semicolon + 1);
    }
    runStretch();

    // The line itself, whole, on the shadow.
    const qvsim::SimTime endBefore = ScanEnd(now);
    verdict.answered = !m_instrument.Execute(line, now).text.empty();
    // A refused INIT (-213 while a scan runs, -221) leaves the end where it was.
    verdict.startsScan = ScanEnd(now) > endBefore;
    TakeErrors(m_instrument, now);
    return verdict;
}

} // namespace fault_relay
