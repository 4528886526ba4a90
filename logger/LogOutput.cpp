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
    const bool looksJson = line.starts_with('{');
    if (format == Format::Csv && looksJson) {
        return "cannot append to " + name +
               ": it holds JSON Lines, not CSV; give --format jsonl, or log into another file "
               "(--output)";
    }
    if (format == Format::Jsonl && !looksJson) {
        const bool looksCsv = line.starts_with("time,");
        return "cannot append to " + name + ": " +
               (looksCsv ? std::string("it holds CSV, not JSON Lines; give --format csv")
                         : "its first line " + Quoted(line, 60) + " is not JSON Lines") +
               ", or log into another file (--output)";
    }
    std::vector<std::string> columns;
    if (format == Format::Csv) {
        auto fields = CsvFields(line);
        columns = fields.value_or(std::vector<std::string>{});
    } else {
        auto fields = JsonObjectFields(line);
        if (!fields) {
            return "cannot append to " + name + ": its first line " + Quoted(line, 60) +
                   " is not a JSON object; log into another file (--output)";
        }
        for (const JsonField& field : *fields) {
            columns.push_back(field.key);
        }
    }
    return ColumnsProblem(name, columns, std::string(line), channels);
}

LogOutput::LogOutput(int fd, bool owned, std::string name)
    : m_fd(fd), m_owned(owned), m_terminal(::isatty(fd) == 1), m_name(std::move(name)) {}

LogOutput::~LogOutput() {
    Close();
}

LogOutput::Opened LogOutput::Open(const std::string& path, Format format,
                                  const std::vector<int>& channels) {
    Opened opened;
    bool writeHeader = true;
    if (path.empty() || path == "-") {
        opened.output.reset(new LogOutput(STDOUT_FILENO, false, "standard output"));
    } else {
        const std::string name = Quoted(path, 60);
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            opened.error = "cannot open " + name + " to write the log: " + SystemError(errno);
            return opened;
        }
        opened.output.reset(new LogOutput(fd, true, name));
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            // A file with rows in it: read its first line and its last byte through a second
            // descriptor, since this one only writes.
            const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (reader < 0) {
                opened.error = "cannot read " + name +
                               " to check its columns before appending: " + SystemError(errno);
                opened.output.reset();
                return opened;
            }
            std::string start(std::min<std::size_t>(kLookAt, status.st_size), '\0');
            const ssize_t got = ::pread(reader, start.data(), start.size(), 0);
            char last = '\0';
            const ssize_t gotLast = ::pread(reader, &last, 1, status.st_size - 1);
            const int readError = errno;
            ::close(reader);
            if (got < 0 || gotLast != 1) {
                opened.error = "cannot read " + name +
                               " to check its columns before appending: " + SystemError(readError);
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
        if (const std::string problem = opened.output->Write(header); !problem.empty()) {
            opened.error = "cannot write the log to " + opened.output->Name() + ": " + problem;
            opened.output.reset();
        }
    }
    return opened;
}

std::string LogOutput::Write(std::string_view text) {
    if (m_fd < 0) {
        return "the output is closed";
    }
    // Where the text begins in a regular file, to cut a part of it off again.
    off_t begin = -1;
    struct stat status {};
    if (::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode)) {
        const int flags = ::fcntl(m_fd, F_GETFL);
        begin = (flags >= 0 && (flags & O_APPEND)) ? status.st_size : ::lseek(m_fd, 0, SEEK_CUR);
    }
    std::size_t done = 0;
    std::string problem;
    while (done < text.size()) {
        const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // Standard output someone left non-blocking: wait for room.
            pollfd room{m_fd, POLLOUT, 0};
            ::poll(&room, 1, 1000);
        } else {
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

std::string LogOutput::Close() {
    if (m_fd < 0 || !m_owned) {
        m_fd = -1;
        return "";
    }
    const int result = ::close(m_fd);
    m_fd = -1;
    return result == 0 ? "" : SystemError(errno);
}

} // namespace qvlog
