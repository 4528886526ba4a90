// Where the rows go: a file the log is appended to, or standard output. Every row goes out
// whole with one write(2); a file never keeps part of a row. A file is opened as SafeOutput.h
// says, and one this run made or found empty is taken away again when no row went into it.
#pragma once

#include "LogFormat.h"
#include "SafeOutput.h"
#include "StopSignals.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvlog {

class LogOutput {
public:
    struct Opened {
        std::unique_ptr<LogOutput> output;
        std::string error; // why it could not be opened; empty when output is set
    };
    // `path` empty or "-": standard output. Otherwise the file is appended to (made when
    // missing); an existing file must hold this format and these columns. The CSV header is
    // written to a new or empty file and to standard output. A write that waits for a reader
    // (a pipe nobody reads) gives way to a stop signal: at once when one comes, within 2 s when
    // one came before.
    static Opened Open(const std::string& path, Format format, const std::vector<int>& channels,
                       StopSignals* signals = nullptr);

    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;
    ~LogOutput();

    // Writes the text whole, then it is out of the program. On failure a regular file is cut
    // back to where the text began. Returns why it failed, or "" when it did not.
    std::string Write(std::string_view text);
    // Closes a file (standard output stays open); returns why that failed, or "". A file that
    // got no row is left as it was found: removed when this made it, emptied when it was empty.
    std::string Close();

    // Why writing ended without a fault of the output: the reader of a pipe went away, or a
    // stop signal came while a write waited for the reader.
    enum class End { None, ReaderGone, Stopped };
    End QuietEnd() const { return m_end; }

    // "'night.csv'" or "standard output", for messages.
    const std::string& Name() const { return m_name; }
    bool IsTerminal() const { return m_terminal; }

private:
    LogOutput(int fd, bool owned, std::string name, StopSignals* signals);
    std::string WriteText(std::string_view text);
    // Waits until the output has room; false when a stop signal ends the wait.
    bool WaitForRoom();
    void TakeBackHeader();

    int m_fd;
    bool m_owned;
    bool m_terminal;
    std::string m_name;
    StopSignals* m_signals;
    End m_end = End::None;
    bool m_rowWritten = false;
    // A file made by this run, or found empty: taken away again on Close when no row went in.
    bool m_created = false;
    bool m_foundEmpty = false;
    std::size_t m_headerSize = 0;
    qv5318::FileDescriptor m_folder; // its folder and name there, to remove it
    std::string m_fileName;
};

// Why rows of this format and these channels cannot be appended to a file whose first bytes are
// `start` (its first line, or up to 64 KiB of it) and whose last byte is a line feed or not;
// "" when they can. `name` is the file as messages show it.
std::string AppendProblem(const std::string& name, std::string_view start, bool endsWithLineFeed,
                          Format format, const std::vector<int>& channels);

} // namespace qvlog
