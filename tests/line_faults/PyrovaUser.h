// A user pressing Pyrova's buttons against a FaultyInstrument: the program's own driver calls
// (scan_control's sequence and Start Scan's two calls), each recorded with its status, its
// message and, for a fetch, what it delivered.
#pragma once

#include "FaultyInstrument.h"
#include "QV5318.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace line_faults {

// Pyrova's scan: one trigger, ten samples.
inline constexpr ViInt32 kReadingsPerScan = 10;

enum class StatusQuery { On, Off };

inline void PrintTo(StatusQuery statusQuery, std::ostream* os) {
    *os << (statusQuery == StatusQuery::On ? "QueryInstrStatus=1" : "QueryInstrStatus=0");
}

struct CallResult {
    std::string name; // "open", "setup step 1" to "setup step 15", "initiate", "fetch"
    int round = 0;
    ViStatus status = VI_SUCCESS;
    std::string message;
    bool faultAppliedBefore = false; // at the start of the button press that made the call
    bool fetched = false;
    ViInt32 count = 0;
    std::vector<ViReal64> readings;
    int scan = 0; // the instrument's latest scan when the fetch returned
};

// Points QV5318_ASRL1 at a device while it lives.
class Asrl1At {
public:
    explicit Asrl1At(const std::string& device);
    ~Asrl1At();
    Asrl1At(const Asrl1At&) = delete;
    Asrl1At& operator=(const Asrl1At&) = delete;

private:
    std::optional<std::string> m_previous;
};

class PyrovaUser {
public:
    // QueryInstrStatus on opens exactly as Initialize Device does; off differs only there.
    PyrovaUser(FaultyInstrument& instrument, StatusQuery statusQuery, ViInt32 fetchMaxTimeMs);
    ~PyrovaUser();
    PyrovaUser(const PyrovaUser&) = delete;
    PyrovaUser& operator=(const PyrovaUser&) = delete;

    // Each press returns how long it took. Initialize closes the session an earlier press
    // opened, as the dialog does.
    std::chrono::milliseconds Initialize(int round);
    std::chrono::milliseconds SetupScan(int round);
    std::chrono::milliseconds StartScan(int round);

    ViSession Session() const { return m_session; }
    const std::vector<CallResult>& Calls() const { return m_calls; }
    // Every call so far, one a line, for failure messages.
    std::string Report() const;

private:
    CallResult& Fetch(int round);
    CallResult& Record(const std::string& name, int round, ViStatus status);

    FaultyInstrument& m_instrument;
    StatusQuery m_statusQuery;
    ViInt32 m_fetchMaxTimeMs;
    ViSession m_session = VI_NULL;
    std::vector<CallResult> m_calls;
};

// Whether a successful fetch delivered exactly the latest scan's readings; the reason if not.
std::optional<std::string> WrongReadings(const CallResult& fetch);

} // namespace line_faults
