#include "LogOutput.h"

#include "ScanSetup.h"
#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvlog {
namespace {

constexpr std::size_t kLookAt = 64 * 1024;

std::string SystemError(int error) {
    return std::strerror(error);
}

std::string ColumnsProblem(const std::string& name, const std::vector<std::string>& columns,
                           const std::string& firstLine, const std::vector<int>& channels) {
    const std::optional<std::vector<int>> theirs = ChannelsOfColumns(columns);
    const std::string hint = "; log into another file (--output)";
    if (!theirs) {
        return "cannot append to " + name + ": its first line " + Quoted(firstLine, 60) +
               " is not the columns of a qv5318-log log" + hint;
    }
    if (*theirs == channels) {
        return "";
    }
    std::string text = "cannot append to " + name + ": it has the columns of channels " +
                       ChannelListText(*theirs) + ", this run would write channels " +
                       ChannelListText(channels);
    if (theirs->size() == channels.size() &&
        std::is_permutation(theirs->begin(), theirs->end(), channels.begin())) {
        text += " (the same channels in another order)";
    }
    return text + hint + ", or give the file's channels (--channels " + ChannelListText(*theirs) +
           ")";
}

} // namespace

std::string AppendProblem(const std::string& name, std::string_view start, bool endsWithLineFeed,
                          Format format, const std::vector<int>& channels) {
    if (start.empty()) {
        return "";
    }
    if (!endsWithLineFeed) {
        return "cannot append to " + name +
               ": its last line has no line end (a row cut off, perhaps by a crash); end or "
               "remove that line, or log into another file (--output)";
    }
    std::string_view line = start.substr(0, start.find('\n'));
    if (line.starts_with("\xEF\xBB\xBF")) {
        line.remove_prefix(3); // a byte order mark a spreadsheet may have saved
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    const FormatRow& wanted = FormatOf(format);
    const FormatRow& holds = FormatOfFile(line);
    if (&holds != &wanted && holds.claims(line) && !wanted.claims(line)) {
        return "cannot append to " + name + ": it holds " + holds.name + ", not " + wanted.name +
               "; give --format " + holds.option + ", or log into another file (--output)";
    }
    const FirstLine first = wanted.firstLine(line);
    if (!first.problem.empty()) {
        return "cannot append to " + name + ": its first line " + Quoted(line, 60) + " " +
               first.problem;
    }
    return ColumnsProblem(name, first.columns, std::string(line), channels);
}

LogOutput::LogOutput(int fd, bool owned, std::string name, StopSignals* signals)
    : m_fd(fd), m_owned(owned), m_terminal(::isatty(fd) == 1), m_name(std::move(name)),
      m_signals(signals) {}

LogOutput::~LogOutput() {
    Close();
}

LogOutput::Opened LogOutput::Open(const std::string& path, Format format,
                                  const std::vector<int>& channels, StopSignals* signals) {
    Opened opened;
    bool writeHeader = true;
    if (path.empty() || path == "-") {
        opened.output.reset(new LogOutput(STDOUT_FILENO, false, "standard output", signals));
    } else {
        const std::string name = QuotedPath(path);
        AppendTarget target = OpenAppendTarget(path);
        if (!target.fd) {
            opened.error = "cannot log into " + name + ": " + target.error;
            return opened;
        }
        const int fd = target.fd.Release();
        opened.output.reset(new LogOutput(fd, true, name, signals));
        opened.output->m_created = target.created;
        struct stat status {};
        if (::fstat(fd, &status) != 0) {
            opened.error = "cannot log into " + name + ": " + SystemError(errno);
            opened.output.reset();
            return opened;
        }
        opened.output->m_foundEmpty = status.st_size == 0;
        opened.output->m_folder = std::move(target.folder);
        opened.output->m_fileName = std::move(target.name);
        if (status.st_size > 0) {
            // A file with rows in it: its first line and its last byte.
            std::string start(std::min<std::size_t>(kLookAt, status.st_size), '\0');
            const ssize_t got = ::pread(fd, start.data(), start.size(), 0);
            char last = '\0';
            const ssize_t gotLast = ::pread(fd, &last, 1, status.st_size - 1);
            if (got < 0 || gotLast != 1) {
                opened.error = "cannot read " + name +
                               " to check its columns before appending: " + SystemError(errno);
                opened.output.reset();
                return opened;
            }
            start.resize(static_cast<std::size_t>(got));
            opened.error = AppendProblem(name, start, last == '\n', format, channels);
            if (!opened.error.empty()) {
                opened.output.reset();
                return opened;
            }
            writeHeader = false;
        }
    }
    const std::string header = HeaderText(format, channels);
    if (writeHeader && !header.empty()) {
        if (const std::string problem = opened.output->WriteText(header); !problem.empty()) {
            opened.error = "cannot write the log to " + opened.output->Name() + ": " + problem;
            if (opened.output->m_end != End::None) {
                opened.error.clear(); // a reader gone or a stop: the caller ends quietly
                return opened;
            }
            opened.output->TakeBackHeader();
            opened.output.reset();
            return opened;
        }
        opened.output->m_headerSize = header.size();
    }
    return opened;
}

std::string LogOutput::Write(std::string_view text) {
    std::string problem = WriteText(text);
    m_rowWritten = m_rowWritten || problem.empty();
    return problem;
}

std::string LogOutput::WriteText(std::string_view text) {
    if (m_fd < 0) {
        return "the output is closed";
    }
    // Where the text begins in a regular file, to cut a part of it off again.
    off_t begin = -1;
    struct stat status {};
    const bool regular = ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode);
    if (regular) {
        const int flags = ::fcntl(m_fd, F_GETFL);
        begin = (flags >= 0 && (flags & O_APPEND)) ? status.st_size : ::lseek(m_fd, 0, SEEK_CUR);
    }
    std::size_t done = 0;
    std::string problem;
    while (done < text.size()) {
        // A pipe or a terminal may have no room; the wait for it gives way to a stop signal,
        // since the signals are only read, never delivered, and would not interrupt a write.
        if (!regular && !WaitForRoom()) {
            m_end = End::Stopped;
            problem = "stopped while waiting for the reader";
            break;
        }
        const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue; // EAGAIN: standard output someone left non-blocking; wait for room
        } else {
            m_end = n < 0 && errno == EPIPE ? End::ReaderGone : End::None;
            problem = n < 0 ? SystemError(errno) : "nothing was written";
            break;
        }
    }
    if (problem.empty()) {
        return "";
    }
    if (begin >= 0 && done > 0) {
        // Only whole rows stay: the part of this one that got in goes again.
        if (::ftruncate(m_fd, begin) != 0) {
            problem += " (and part of the row stays in the file: " + SystemError(errno) + ")";
        } else {
            ::lseek(m_fd, begin, SEEK_SET);
        }
    }
    return problem;
}

bool LogOutput::WaitForRoom() {
    constexpr int kAfterStopMs = 2000;
    while (true) {
        const bool stopAsked = m_signals != nullptr && m_signals->Count() > 0;
        pollfd waits[2]{{m_fd, POLLOUT, 0}, {m_signals ? m_signals->Fd() : -1, POLLIN, 0}};
        const int ready = ::poll(waits, 2, stopAsked ? kAfterStopMs : -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (waits[0].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return true; // room, or a fault the write will tell
        }
        if (ready == 0) {
            return false;
        }
        m_signals->Drain(); // read here, the loop still sees the stop
        return false;
    }
}

void LogOutput::TakeBackHeader() {
    if (m_fd < 0 || !m_owned || m_rowWritten || !(m_created || m_foundEmpty)) {
        return;
    }
    // Only the file this descriptor has, still at its name and still without a row.
    struct stat mine {};
    struct stat there {};
    const bool same =
        m_folder && ::fstat(m_fd, &mine) == 0 &&
        ::fstatat(m_folder.Get(), m_fileName.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
    if (!same || static_cast<std::size_t>(mine.st_size) != m_headerSize) {
        return; // somebody else wrote to it meanwhile
    }
    if (m_created) {
        ::unlinkat(m_folder.Get(), m_fileName.c_str(), 0);
    } else {
        [[maybe_unused]] const int ignored = ::ftruncate(m_fd, 0);
    }
}

std::string LogOutput::Close() {
    TakeBackHeader();
    if (m_fd < 0 || !m_owned) {
        m_fd = -1;
        return "";
    }
    const int result = ::close(m_fd);
    m_fd = -1;
    return result == 0 ? "" : SystemError(errno);
}

} // namespace qvlog
