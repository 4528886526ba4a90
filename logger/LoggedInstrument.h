// The instrument as the logging loop sees it: connect (open and set the scan up), scan, close.
#pragma once

#include <string>
#include <vector>

namespace qvlog {

enum class ScanKind {
    Done,    // readings came (some may be over range)
    Failed,  // the scan failed, the connection still stands: the next scan goes on as planned
    Lost,    // the instrument is gone or stopped answering: connect again
    Stopped, // a stop request ended the scan; it has no row
};

struct ScanOutcome {
    ScanKind kind = ScanKind::Done;
    // One per channel in scan order, NaN for one over range; fewer when fewer came.
    std::vector<double> readings;
    std::string message; // what went wrong, for the status column
};

struct ConnectOutcome {
    bool connected = false;
    bool stopped = false; // a stop request ended the attempt
    std::string message;  // why it failed
};

class Instrument {
public:
    virtual ~Instrument() = default;
    virtual ConnectOutcome Connect() = 0;
    virtual ScanOutcome Scan() = 0;
    virtual void Close() = 0;
};

} // namespace qvlog
