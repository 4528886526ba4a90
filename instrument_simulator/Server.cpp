#include "Server.h"

#include "Transcript.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace qvsim {
namespace {

constexpr std::size_t kReadChunk = 65536;
constexpr std::size_t kEndlessChunk = 4096;
constexpr auto kLongestSleep = std::chrono::milliseconds(500);
constexpr auto kHangUpDrainLimit = std::chrono::seconds(1);

InstrumentOptions InstrumentOptionsFor(const Faults& faults) {
    InstrumentOptions options;
    if (faults.idnModel) {
        options.idnModel = *faults.idnModel;
    }
    options.floodFetchCount = faults.floodFetch;
    return options;
}

// A reply's worth of bytes that no parser can make sense of, ending in LF like a real line.
std::string Garbage(std::size_t length) {
    static constexpr char kPattern[] = "\x01#~?\x7f%@!\x02zq\x1b^";
    std::string text;
    for (std::size_t i = 0; i + 1 < std::max<std::size_t>(length, 8); ++i) {
        text += kPattern[i % (sizeof kPattern - 1)];
    }
    return text + '\n';
}

char EndlessFiller(std::size_t index) {
    return static_cast<char>('0' + index % 10);
}

} // namespace

Server::Server(const SimulatorOptions& options)
    : m_options(options), m_faults(options.faults),
      m_instrument(options.scenario, InstrumentOptionsFor(options.faults)),
      m_switchedOn(std::chrono::steady_clock::now()) {
    if (options.baud) {
        m_wire.emplace(*options.baud);
    }
}

SimTime Server::Now() const {
    return std::chrono::duration_cast<SimTime>(std::chrono::steady_clock::now() - m_switchedOn);
}

void Server::Log(std::string_view prefix, std::string_view text) const {
    if (m_options.log) {
        const std::string line = TranscriptLine(prefix, text);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
}

bool Server::OpenPort() {
    std::string error;
    m_port = PtyPort::Open(error);
    if (!m_port) {
        std::fprintf(stderr, "qv5318-sim: %s\n", error.c_str());
        return false;
    }
    if (m_options.link && !PointLink(*m_options.link, m_port->SlavePath(), error)) {
        std::fprintf(stderr, "qv5318-sim: %s\n", error.c_str());
        return false;
    }
    std::printf("%s\n", m_port->SlavePath().c_str());
    std::fflush(stdout);
    return true;
}

// Closing the master hangs the line up: the client's reads fail (EIO, POLLHUP). The fault is
// then spent, and a new terminal takes the old one's place.
void Server::HangUp() {
    Log("# ", "hang-up");
    const std::string oldPath = m_port->SlavePath();
    m_port.reset();
    m_output.reset();
    m_input.clear();
    m_assembler.Reset();
    m_faults.partialThenHangup = false;
    m_faults.hangupAfter.reset();
    m_linesReceived = 0;
    if (OpenPort()) {
        Log("# ", "serving " + m_port->SlavePath());
    }
}

void Server::ClearFaults() {
    m_faults = Faults{};
    m_instrument.Options() = InstrumentOptions{};
    m_output.reset();
    m_input.clear();
    m_assembler.Reset();
    m_outputBlocked = false;
    Log("# ", "faults cleared");
}

void Server::Receive(SimTime now) {
    char buffer[kReadChunk];
    const ssize_t count = ::read(m_port->Master(), buffer, sizeof buffer);
    if (count <= 0) {
        return;
    }
    // The bytes go on the wire one after the other from when they were written.
    const SimTime wireStart = std::max(now, m_receiveWireFree);
    std::string_view bytes(buffer, static_cast<std::size_t>(count));
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t lf = bytes.find('\n', offset);
        const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
        m_assembler.Add(bytes.substr(offset, end - offset));
        const SimTime doneAt = m_wire ? m_wire->ByteDone(wireStart, end - 1) : now;
        while (std::optional<ReceivedLine> line = m_assembler.Next()) {
            m_input.push_back({std::move(*line), doneAt});
        }
        offset = end;
    }
    m_receiveWireFree = m_wire ? wireStart + m_wire->Bytes(bytes.size()) : now;
}

void Server::ActOn(const PendingLine& pending, SimTime now) {
    if (pending.line.overrun) {
        Log("> ", "(line longer than 4096 characters, discarded)");
    } else {
        Log("> ", pending.line.text);
    }
    ++m_linesReceived;
    if (m_faults.hangupAfter && m_linesReceived > *m_faults.hangupAfter) {
        HangUp();
        return;
    }
    if (pending.line.overrun) {
        m_instrument.ReportInputOverrun();
        return;
    }
    const Response response = m_instrument.Execute(pending.line.text, now);
    if (response.text.empty()) {
        return;
    }
    if (m_faults.silent) {
        Log("# ", "silent: reply withheld");
        return;
    }
    Outgoing out;
    out.bytes = m_faults.garbage ? Garbage(response.text.size()) : response.text;
    out.start = std::max(response.readyAt + std::chrono::milliseconds(m_faults.delayMs),
                         m_transmitWireFree);
    if (m_faults.partialThenHangup) {
        out.bytes.resize(std::max<std::size_t>(1, (out.bytes.size() - 1) / 2));
        out.hangUpWhenSent = true;
    } else if (m_faults.endlessLine) {
        out.bytes.pop_back(); // the LF never comes
        out.endless = true;
        Log("< ", out.bytes + "... (a line that never ends)");
    }
    m_output = std::move(out);
}

void Server::Send(SimTime now) {
    Outgoing& out = *m_output;
    if (now < out.start) {
        return;
    }
    m_outputBlocked = false;
    while (true) {
        std::size_t due = out.endless ? out.sent + kEndlessChunk : out.bytes.size();
        if (m_wire) {
            due = std::min(due, m_wire->BytesDoneBy(out.start, now));
        }
        if (due <= out.sent) {
            return;
        }
        std::string chunk;
        const char* data = nullptr;
        std::size_t length = due - out.sent;
        if (out.sent + length <= out.bytes.size()) {
            data = out.bytes.data() + out.sent;
        } else {
            for (std::size_t i = out.sent; i < due; ++i) {
                chunk += i < out.bytes.size() ? out.bytes[i] : EndlessFiller(i);
            }
            data = chunk.data();
        }
        const ssize_t written = ::write(m_port->Master(), data, length);
        if (written < 0) {
            m_outputBlocked = errno == EAGAIN || errno == EWOULDBLOCK;
            return;
        }
        out.sent += static_cast<std::size_t>(written);
        if (!out.endless && out.sent == out.bytes.size()) {
            break;
        }
        if (static_cast<std::size_t>(written) < length) {
            m_outputBlocked = true;
            return;
        }
        if (out.endless && !m_wire) {
            continue;
        }
    }
    Log("< ", out.bytes);
    m_transmitWireFree = m_wire ? out.start + m_wire->Bytes(out.bytes.size()) : now;
    const bool hangUp = out.hangUpWhenSent;
    m_output.reset();
    if (hangUp) {
        // Let the client read the half line first, so it meets the hang-up waiting for the rest.
        const auto giveUp = std::chrono::steady_clock::now() + kHangUpDrainLimit;
        while (m_port->UnreadByClient() > 0 && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        HangUp();
    }
}

std::optional<SimTime> Server::NextWakeUp() const {
    std::optional<SimTime> wake;
    auto consider = [&wake](SimTime t) { wake = wake ? std::min(*wake, t) : t; };
    if (m_output && !m_outputBlocked) {
        const Outgoing& out = *m_output;
        consider(m_wire ? std::max(out.start, m_wire->ByteDone(out.start, out.sent)) : out.start);
    }
    if (!m_output && !m_input.empty()) {
        consider(m_input.front().actAt);
    }
    return wake;
}

int Server::Run(int signalPipe) {
    if (!OpenPort()) {
        return 1;
    }
    while (true) {
        SimTime now = Now();
        while (!m_output && !m_input.empty() && m_input.front().actAt <= now) {
            const PendingLine pending = std::move(m_input.front());
            m_input.pop_front();
            ActOn(pending, now);
        }
        if (m_output) {
            Send(Now());
        }
        if (!m_port) {
            return 1; // a new terminal could not be opened after a hang-up
        }

        // Wake up at the exact nanosecond a paced byte is due: a millisecond-rounded poll would
        // add up to a millisecond to every reply and hide the line's own timing.
        std::chrono::nanoseconds wait = kLongestSleep;
        if (const std::optional<SimTime> wake = NextWakeUp()) {
            wait = std::clamp<std::chrono::nanoseconds>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(*wake - Now()),
                std::chrono::nanoseconds(0), wait);
        }
        const timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000),
                               static_cast<long>(wait.count() % 1'000'000'000)};
        pollfd fds[2] = {{m_port->Master(), POLLIN, 0}, {signalPipe, POLLIN, 0}};
        if (m_outputBlocked) {
            fds[0].events |= POLLOUT;
        }
        if (::ppoll(fds, 2, &timeout, nullptr) < 0 && errno != EINTR) {
            std::perror("qv5318-sim: poll");
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            char signal = 0;
            while (::read(signalPipe, &signal, 1) == 1) {
                if (signal == 'T') {
                    if (m_options.link) {
                        RemoveLinkIfPointsTo(*m_options.link, m_port->SlavePath());
                    }
                    return 0;
                }
                if (signal == 'U') {
                    ClearFaults();
                }
            }
        }
        if (fds[0].revents & POLLIN) {
            Receive(Now());
        }
        if (fds[0].revents & POLLOUT) {
            m_outputBlocked = false;
        }
    }
}

} // namespace qvsim
