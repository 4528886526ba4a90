#include "IoTrace.h"

#include "NumberText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace qv5318 {
namespace {

// As the simulator's transcript writes a line; `field` also escapes blanks, so that a device
// name stays one field of the entry.
void AppendEscaped(std::string& out, std::string_view text, bool field = false) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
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

void TraceWarnings::Warn(const std::string& path, const std::string& origin,
                         const std::string& reason) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_warned.insert(path).second) {
            return;
        }
    }
    m_sink("QV5318: cannot write the I/O trace " + path + " (set by " + origin + "): " + reason +
           "; the driver goes on without it.");
}

TraceWarnings& StandardErrorTraceWarnings() {
    static TraceWarnings warnings([](const std::string& message) {
        const std::string line = message + "\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    });
    return warnings;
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
    AppendEscaped(entry, device, true);
    entry += ' ';
    entry += prefix;
    AppendEscaped(entry, text);
    entry += '\n';
    return entry;
}

std::shared_ptr<IoTrace> IoTrace::Open(const std::string& path, const std::string& origin,
                                       std::string device, TraceWarnings& warnings) {
    // O_NONBLOCK: a FIFO without a reader fails here instead of blocking the open.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        warnings.Warn(path, origin, std::strerror(errno));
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
    const std::string entry =
        TraceEntry(std::chrono::system_clock::now(), m_session.load(), m_device, prefix, text);
    // One write per entry: with O_APPEND the entries of several sessions never interleave.
    ssize_t written;
    do {
        written = ::write(m_fd, entry.data(), entry.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(entry.size())) {
        return;
    }
    m_warnings.Warn(m_path, m_origin, written < 0 ? std::strerror(errno) : "short write");
    ::close(m_fd);
    m_fd = -1;
}

TracingTransport::TracingTransport(std::unique_ptr<Transport> inner, std::shared_ptr<IoTrace> trace)
    : m_inner(std::move(inner)), m_trace(std::move(trace)) {
    m_trace->Event("open at " + FormatInt(m_inner->Baud()) + " baud");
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
