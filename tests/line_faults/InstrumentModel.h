// The instrument behind the faulty line: the simulated instrument's own core answers every line
// truthfully, and each scan's readings are tagged with the scan's number so that a reading from
// another scan, or from a stale reply, cannot pass for one of this scan.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace qvsim {
class Instrument;
}

namespace line_faults {

using ModelTime = std::chrono::nanoseconds; // since the instrument was switched on

struct ModelReply {
    std::string text; // with its LF; empty when the line held no query
    ModelTime readyAt;
};

class InstrumentModel {
public:
    InstrumentModel();
    ~InstrumentModel();
    InstrumentModel(const InstrumentModel&) = delete;
    InstrumentModel& operator=(const InstrumentModel&) = delete;

    // Runs the line's commands at `now`; the reply is ready at its readyAt.
    ModelReply Answer(std::string_view line, ModelTime now);

    // How many scans have started (0 before the first), and so the number of the latest one.
    int ScanNumber() const { return m_scans; }

private:
    // When the running scan ends (`now` when none runs).
    ModelTime ScanEnd(ModelTime now);

    std::unique_ptr<qvsim::Instrument> m_instrument;
    int m_scans = 0;
};

// Reading i (from 0) of scan n: n * 10 + (i + 1) / 100, so scan 2's third reading is 20.03 (a
// temperature a type K thermocouple can read).
double TaggedReading(int scan, int index);
// The readings field of `count` tagged readings of `scan`, in NR3, without LF; scan 0 never
// runs, so its readings stand for a stale or foreign line.
std::string TaggedReadings(int scan, int count);

} // namespace line_faults
