// The rows into their output: standard output, one file, or, when --output holds time fields
// (TimedName.h), the file that each row's time names. The file changes when the name does; a
// new one starts with its header and is checked as any appended file is, so that every row goes
// into exactly one file.
#pragma once

#include "LogOutput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvlog {

class LogFiles {
public:
    struct Opened {
        std::unique_ptr<LogFiles> files;
        std::string error; // why the output could not be opened; empty when files is set
    };
    // Opens the output for `now`: `pattern` empty or "-" is standard output. `signals` as for
    // LogOutput::Open.
    static Opened Open(const std::string& pattern, Format format, const std::vector<int>& channels,
                       SystemTime now, StopSignals* signals = nullptr);

    LogFiles(const LogFiles&) = delete;
    LogFiles& operator=(const LogFiles&) = delete;

    // Writes the row into the file its time names, which is opened first when it is another
    // one (the one before is then closed). Returns the message for the user when that failed,
    // or "".
    std::string Write(const LogRow& row);
    // Closes the file; returns why that failed, or "".
    std::string Close();

    // The file written now, "'night.csv'" or "standard output", for messages.
    const std::string& Name() const { return m_output->Name(); }
    bool IsTerminal() const { return m_output->IsTerminal(); }
    LogOutput::End QuietEnd() const { return m_output->QuietEnd(); }

private:
    LogFiles(std::string pattern, Format format, std::vector<int> channels, StopSignals* signals)
        : m_pattern(std::move(pattern)), m_format(format), m_channels(std::move(channels)),
          m_signals(signals) {}

    std::string m_pattern;
    Format m_format;
    std::vector<int> m_channels;
    StopSignals* m_signals;
    bool m_timed = false;
    std::string m_path; // the file written now
    std::unique_ptr<LogOutput> m_output;
    std::int64_t m_written = 0;
};

} // namespace qvlog
