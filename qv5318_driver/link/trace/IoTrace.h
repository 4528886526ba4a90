// The I/O trace: every line a session sends ("> ") and receives ("< "), and each fault or
// resynchronisation ("# "), appended to a file in the simulated instrument's transcript format
// behind a timestamp, the session and the device. A trace that cannot be written stops quietly
// after one warning: it never changes a status or blocks a call.
//
// The trace goes only to a regular file of the user's own with no other name: a symbolic link, a
// device (the instrument's own terminal, say), a FIFO, another user's file or a hard link to one
// is refused without being opened for writing. Its path is walked one component at a time and
// the file opened in the folder judged (PathWalk.h); a folder or link on the way that somebody
// other than the user or root could have placed or changed is refused (TracePath.h). A new file
// gets mode 0600. Each entry is one write(2), and one that does not fit on the disk, or under the
// process's file size limit, is dropped whole, never cut.
#pragma once

#include "Transport.h"

#include <QV5318.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace qv5318 {

// Says once per trace file and kind of trouble what went wrong.
class TraceWarnings {
public:
    using Sink = std::function<void(const std::string& message)>;
    explicit TraceWarnings(Sink sink) : m_sink(std::move(sink)) {}
    // The message goes out the first time `key` (the file and the kind of trouble) is seen.
    void Warn(const std::string& key, const std::string& message);

private:
    Sink m_sink;
    std::mutex m_mutex;
    std::set<std::string> m_warned;
};

// The process's warnings, on standard error.
TraceWarnings& StandardErrorTraceWarnings();

// One trace entry: "2025-01-02T03:04:05.678901Z 0x00010001 /dev/pts/4 > *IDN?" and an LF. The text
// loses its final LF; bytes that are not printable ASCII are written \xNN, a backslash \\.
std::string TraceEntry(std::chrono::system_clock::time_point when, ViSession session,
                       std::string_view device, std::string_view prefix, std::string_view text);

// The device as an entry's field writes it: blanks and bytes that are not printable ASCII as
// \xNN, so that the name stays one field ("/tmp/a\x20b/port").
std::string TraceDeviceField(std::string_view device);

class IoTrace {
public:
    // Appends to `path` (which `origin` set), a file `user` owns or creates. If it cannot be
    // opened, or is refused, the trace writes nothing, after one warning.
    static std::shared_ptr<IoTrace> Open(const std::string& path, const std::string& origin,
                                         std::string device, TraceWarnings& warnings);
    static std::shared_ptr<IoTrace> Open(const std::string& path, const std::string& origin,
                                         std::string device, TraceWarnings& warnings, uid_t user);
    ~IoTrace();
    IoTrace(const IoTrace&) = delete;
    IoTrace& operator=(const IoTrace&) = delete;

    // Until the session exists its entries show "-".
    void SetSession(ViSession session) { m_session.store(session); }
    void Sent(std::string_view line) { Write("> ", line); }
    void Received(std::string_view line) { Write("< ", line); }
    void Event(std::string_view text) { Write("# ", text); }
    bool Writing() const;

private:
    IoTrace(int fd, std::string path, std::string origin, std::string device,
            TraceWarnings& warnings);
    void Write(std::string_view prefix, std::string_view text);
    // Writes `entry` whole or not at all; false when the file cannot take it.
    bool WriteWhole(const std::string& entry);
    void Stop(const std::string& fix, int error);

    mutable std::mutex m_mutex;
    int m_fd;
    std::string m_path;
    std::string m_origin;
    std::string m_device;
    TraceWarnings& m_warnings;
    std::atomic<ViSession> m_session{VI_NULL};
};

// Passes every call through to `inner` and traces lines, faults and hang-ups.
class TracingTransport final : public Transport {
public:
    TracingTransport(std::unique_ptr<Transport> inner, std::shared_ptr<IoTrace> trace);
    ~TracingTransport() override;

    IoResult Write(std::string_view bytes, Deadline deadline) override;
    IoResult ReadLine(std::string& line, Deadline deadline) override;
    void LimitLine(std::size_t maxBytes) override { m_inner->LimitLine(maxBytes); }
    void DiscardInput() override { m_inner->DiscardInput(); }
    void Interrupt() override { m_inner->Interrupt(); }
    std::string Name() const override { return m_inner->Name(); }
    int Baud() const override { return m_inner->Baud(); }

    // For the exchange layer's own events, such as a late reply dropped to get back in step.
    void Note(std::string_view event) const { m_trace->Event(event); }
    IoTrace& Trace() { return *m_trace; }

private:
    std::unique_ptr<Transport> m_inner;
    std::shared_ptr<IoTrace> m_trace;
};

// Writes an event line ("# text") to the trace of `link` if it is traced, with the link's session
// and device; does nothing otherwise. For faults and resynchronisations seen above the transport.
void TraceEvent(const Transport& link, std::string_view text);
// Whether `link` is traced: lets a caller skip building an event's text when it is not.
bool IsTraced(const Transport& link);

// "fault 0xBFFF0015: <detail>" (or "warning ..." for a positive status), for a call's failure.
std::string FailureEvent(ViStatus status, std::string_view detail);

} // namespace qv5318
