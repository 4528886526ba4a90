#include "IoTrace.h"

#include "DetailText.h"
#include "NumberText.h"
#include "PathWalk.h"
#include "PortAccess.h"
#include "TracePath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv5318 {
namespace {

// As the simulator's transcript writes a line; `field` also escapes blanks, so that a device
// name stays one field of the entry, and leaves backslashes alone: the transport's name of the
// device is escaped already.
void AppendEscaped(std::string& out, std::string_view text, bool field = false) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' && !field) {
            out += "\\\\";
        } else if (byte >= (field ? 0x21 : 0x20) && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
}

std::string Timestamp(std::chrono::system_clock::time_point when) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96]; // room for any int the compiler can imagine in each field
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(micros % 1000000));
    return text;
}

std::string SessionField(ViSession session) {
    if (session == VI_NULL) {
        return "-";
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(session));
    return text;
}

// The messages, each in the order: what happened, what to do, the detail.

std::string NotWriting(const std::string& path, const std::string& origin, const std::string& fix,
                       const std::string& detail) {
    return "QV5318: not writing the I/O trace " + Printable(path, 128) + " (set by " + origin +
           "); the driver goes on without it. " + fix + " (" + detail + ").";
}

std::string DroppedEntry(const std::string& path, const std::string& origin, int error) {
    return "QV5318: the I/O trace " + Printable(path, 128) + " (set by " + origin +
           ") lost an entry, dropped whole; the driver goes on and writes the entries that fit. "
           "Make room for it (" +
           std::strerror(error) + ").";
}

std::string FixFor(int error) {
    switch (error) {
    case ENOENT:
        return "Make its folder, or name another file";
    case EACCES:
    case EPERM:
    case EROFS:
        return "Name a file you may write";
    default:
        return "Name another file";
    }
}

std::string KindOf(mode_t mode) {
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

struct Refusal {
    std::string fix;
    std::string detail;
};

// Why a trace may not go to the file `info` describes, if it may not: only a regular file of the
// user's own, with no other name, is the user's choice of trace.
std::optional<Refusal> Refuse(const struct stat& info, uid_t user) {
    if (S_ISLNK(info.st_mode)) {
        return Refusal{"Name the file itself, not a link to it", "it is a symbolic link"};
    }
    if (!S_ISREG(info.st_mode)) {
        return Refusal{"Name a regular file of yours", "it is " + KindOf(info.st_mode)};
    }
    if (info.st_uid != user) {
        return Refusal{"Name a file of your own", "it belongs to " + DescribeOwner(info.st_uid)};
    }
    if (info.st_nlink > 1) {
        return Refusal{"Name a file of your own with no other name",
                       "it has " + FormatInt(static_cast<std::int64_t>(info.st_nlink)) + " names"};
    }
    return std::nullopt;
}

bool NoRoom(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

std::string Describe(const IoResult& io) {
    const std::string partial =
        io.partial.empty() ? "" : "; received so far: " + std::string(io.partial);
    switch (io.error) {
    case IoError::None:
        return "";
    case IoError::Timeout:
        return "timeout" + partial;
    case IoError::HangUp:
        return "hang-up" + partial;
    case IoError::TooLong:
        return "line too long; the rest is dropped up to its LF";
    case IoError::Interrupted:
        return "interrupted: the session is being closed";
    case IoError::System:
        return std::string("device error: ") + std::strerror(io.sysErrno) + partial;
    }
    return "";
}

} // namespace

void TraceWarnings::Warn(const std::string& key, const std::string& message) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_warned.insert(key).second) {
            return;
        }
    }
    m_sink(message);
}

TraceWarnings& StandardErrorTraceWarnings() {
    static TraceWarnings warnings([](const std::string& message) {
        const std::string line = message + "\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    });
    return warnings;
}

std::string TraceDeviceField(std::string_view device) {
    std::string field;
    AppendEscaped(field, device, true);
    return field;
}

std::string TraceEntry(std::chrono::system_clock::time_point when, ViSession session,
                       std::string_view device, std::string_view prefix, std::string_view text) {
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    std::string entry = Timestamp(when);
    entry += ' ';
    entry += SessionField(session);
    entry += ' ';
    entry += TraceDeviceField(device);
    entry += ' ';
    entry += prefix;
    AppendEscaped(entry, text);
    entry += '\n';
    return entry;
}

std::shared_ptr<IoTrace> IoTrace::Open(const std::string& path, const std::string& origin,
                                       std::string device, TraceWarnings& warnings) {
    return Open(path, origin, std::move(device), warnings, ::geteuid());
}

std::shared_ptr<IoTrace> IoTrace::Open(const std::string& path, const std::string& origin,
                                       std::string device, TraceWarnings& warnings, uid_t user) {
    const auto refused = [&](const std::string& fix, const std::string& detail, int fd = -1) {
        if (fd >= 0) {
            ::close(fd);
        }
        warnings.Warn(path, NotWriting(path, origin, fix, detail));
        return std::shared_ptr<IoTrace>(new IoTrace(-1, path, origin, std::move(device), warnings));
    };
    // The path walked one component at a time, and the file opened in the very folder judged:
    // nothing on the way can be swapped for a link between the judgement and the open.
    const PathWalk walk = WalkPath(path, false);
    if (!walk.Ok()) {
        return refused(FixFor(walk.error), std::strerror(walk.error));
    }
    if (walk.name.empty()) {
        return refused("Name a regular file of yours", "it is a folder");
    }
    // Looked at before it is opened: opening a device (a serial line, the instrument's own
    // terminal) may change its line, and opening a FIFO wakes its reader.
    struct stat before {};
    const bool existed =
        ::fstatat(walk.folder.Get(), walk.name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0;
    if (existed) {
        if (const std::optional<Refusal> refusal = Refuse(before, user)) {
            return refused(refusal->fix, refusal->detail);
        }
    } else if (errno != ENOENT) {
        const int error = errno;
        return refused(FixFor(error), std::strerror(error));
    }
    if (const std::optional<TraceRefusal> refusal = RefuseTracePath(walk.steps, user)) {
        return refused(refusal->fix, refusal->detail);
    }
    // O_NOFOLLOW: a link put there since is refused; O_NONBLOCK: nothing here ever waits.
    const int fd = ::openat(
        walk.folder.Get(), walk.name.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) {
            return refused("Name the file itself, not a link to it", "it is a symbolic link");
        }
        return refused(FixFor(error), std::strerror(error));
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        return refused(FixFor(error), std::strerror(error), fd);
    }
    if (const std::optional<Refusal> refusal = Refuse(opened, user)) {
        return refused(refusal->fix, refusal->detail, fd);
    }
    if (existed && (opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)) {
        return refused("Name a file in a folder only you may write",
                       "it was replaced while being opened", fd);
    }
    return std::shared_ptr<IoTrace>(new IoTrace(fd, path, origin, std::move(device), warnings));
}

IoTrace::IoTrace(int fd, std::string path, std::string origin, std::string device,
                 TraceWarnings& warnings)
    : m_fd(fd), m_path(std::move(path)), m_origin(std::move(origin)), m_device(std::move(device)),
      m_warnings(warnings) {}

IoTrace::~IoTrace() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool IoTrace::Writing() const {
    const std::lock_guard lock(m_mutex);
    return m_fd >= 0;
}

void IoTrace::Write(std::string_view prefix, std::string_view text) {
    const std::lock_guard lock(m_mutex);
    if (m_fd < 0) {
        return;
    }
    WriteWhole(
        TraceEntry(std::chrono::system_clock::now(), m_session.load(), m_device, prefix, text));
}

bool IoTrace::WriteWhole(const std::string& entry) {
    const auto dropped = [this](int error) {
        m_warnings.Warn("dropped " + m_path, DroppedEntry(m_path, m_origin, error));
        return false;
    };
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        Stop("Check the file and its disk", errno);
        return false;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Past the file size limit the kernel would cut the entry, or kill the program with SIGXFSZ.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        size + entry.size() > limit.rlim_cur) {
        return dropped(EFBIG);
    }
    // Room first, so that a full disk drops the entry instead of cutting it. A file system
    // without fallocate gets the write alone, and a short one is taken back below.
    if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(size),
                    static_cast<off_t>(entry.size())) != 0 &&
        NoRoom(errno)) {
        return dropped(errno);
    }
    // One write per entry: with O_APPEND the entries of several sessions never interleave.
    ssize_t written;
    do {
        written = ::write(m_fd, entry.data(), entry.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(entry.size())) {
        return true;
    }
    if (written >= 0) {
        // Cut short: what did get there is taken back, so the next entry starts a line.
        const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
        if (end >= written) {
            [[maybe_unused]] const int ignored = ::ftruncate(m_fd, end - written);
        }
        return dropped(ENOSPC);
    }
    if (NoRoom(errno)) {
        return dropped(errno);
    }
    Stop("Check the file and its disk", errno);
    return false;
}

void IoTrace::Stop(const std::string& fix, int error) {
    m_warnings.Warn(m_path, NotWriting(m_path, m_origin, fix, std::strerror(error)));
    ::close(m_fd);
    m_fd = -1;
}

TracingTransport::TracingTransport(std::unique_ptr<Transport> inner, std::shared_ptr<IoTrace> trace)
    : m_inner(std::move(inner)), m_trace(std::move(trace)) {
    const int baud = m_inner->Baud();
    m_trace->Event(baud > 0 ? "open at " + FormatInt(baud) + " baud" : std::string("open"));
}

TracingTransport::~TracingTransport() {
    m_trace->Event("close");
}

IoResult TracingTransport::Write(std::string_view bytes, Deadline deadline) {
    IoResult result = m_inner->Write(bytes, deadline);
    m_trace->Sent(bytes);
    if (!result.Ok()) {
        m_trace->Event("while sending: " + Describe(result));
    }
    return result;
}

IoResult TracingTransport::ReadLine(std::string& line, Deadline deadline) {
    IoResult result = m_inner->ReadLine(line, deadline);
    if (result.Ok()) {
        m_trace->Received(line);
    } else {
        m_trace->Event(Describe(result));
    }
    return result;
}

std::string FailureEvent(ViStatus status, std::string_view detail) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
    return std::string(status < 0 ? "fault " : "warning ") + code + ": " + std::string(detail);
}

bool IsTraced(const Transport& link) {
    return dynamic_cast<const TracingTransport*>(&link) != nullptr;
}

void TraceEvent(const Transport& link, std::string_view text) {
    if (const auto* traced = dynamic_cast<const TracingTransport*>(&link)) {
        traced->Note(text);
    }
}

} // namespace qv5318
