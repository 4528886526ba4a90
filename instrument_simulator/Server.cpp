#include "Server.h"

#include "Transcript.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvsim {
namespace {

constexpr auto kLongestSleep = std::chrono::milliseconds(500);
// How often it looks whether the client has read a half reply: no event says so.
constexpr auto kReadLook = std::chrono::milliseconds(1);
// A close is announced (inotify) before the kernel has let go of the client's file, so a client
// that seemed to hold the exclusive mode still is looked at again, a little later each time.
constexpr std::array<std::chrono::milliseconds, 3> kExclusiveLooks = {
    std::chrono::milliseconds(10), std::chrono::milliseconds(100), std::chrono::milliseconds(1000)};

SerialService::TranscriptSink TranscriptToStderr(bool log, bool times) {
    if (!log) {
        return {};
    }
    return [times](const std::string& line) {
        // One write for the time and the line, so that nothing comes between them.
        const std::string entry =
            times ? TranscriptTime(std::chrono::system_clock::now()) + line : line;
        std::fwrite(entry.data(), 1, entry.size(), stderr);
        std::fflush(stderr);
    };
}

} // namespace

Server::Server(const SimulatorOptions& options)
    : m_options(options), m_service(options, TranscriptToStderr(options.log, options.logTimes)),
      m_switchedOn(std::chrono::steady_clock::now()) {}

SimTime Server::Now() const {
    return std::chrono::duration_cast<SimTime>(std::chrono::steady_clock::now() - m_switchedOn);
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
    // A path nobody can read serves nobody: that is a failure, said on standard error, with
    // the path.
    if (std::printf("%s\n", m_port->SlavePath().c_str()) < 0 || std::fflush(stdout) != 0) {
        const int writeError = errno;
        std::fprintf(stderr,
                     "qv5318-sim: cannot write the terminal's path %s to standard output, so no "
                     "client would find it; give it a standard output that takes it (%s).\n",
                     m_port->SlavePath().c_str(), std::strerror(writeError));
        if (m_options.link) {
            RemoveLinkIfPointsTo(*m_options.link, m_port->SlavePath());
        }
        return false;
    }
    return true;
}

bool Server::OpenListener() {
    if (!m_options.listen) {
        return true;
    }
    std::string error;
    m_listener = TcpListener::Open(*m_options.listen, error);
    if (!m_listener) {
        std::fprintf(stderr, "qv5318-sim: %s\n", error.c_str());
        return false;
    }
    if (!IsLoopback(m_listener->Where())) {
        // The simulated instrument takes any command from whoever connects first.
        std::fprintf(stderr,
                     "qv5318-sim: warning: serving the line on %s, which other machines may "
                     "reach: anyone who can reach it can drive the simulated instrument. Give "
                     "--listen 127.0.0.1:PORT to serve this machine alone.\n",
                     SocketUrl(m_listener->Where()).c_str());
    }
    std::printf("%s\n", SocketUrl(m_listener->Where()).c_str());
    std::fflush(stdout);
    return true;
}

int Server::OutputFd() const {
    return m_listener && m_listener->Client() >= 0 ? m_listener->Client() : m_port->Master();
}

void Server::TakeNetworkClient() {
    const int before = OutputFd();
    const std::string what = m_listener->Accept();
    if (!what.empty()) {
        m_service.Note(what);
    }
    if (OutputFd() != before) {
        m_outputBlocked = false;
    }
}

void Server::DropNetworkClient(const std::string& why) {
    m_listener->DropClient();
    m_outputBlocked = false;
    m_service.Note("network client " + why);
}

// Reads no more than the input buffer has room for: with it full, the bytes wait in the
// terminal (or the socket) and the client's writes block, as on a real line with flow control.
void Server::Receive(int fd) {
    char buffer[SerialService::kInputBufferBytes];
    const std::size_t room = std::min(sizeof buffer, m_service.InputRoom());
    if (room == 0) {
        return;
    }
    const bool network = m_listener && fd == m_listener->Client();
    const ssize_t count =
        network ? ::recv(fd, buffer, room, MSG_DONTWAIT) : ::read(fd, buffer, room);
    if (count > 0) {
        m_service.Receive(std::string_view(buffer, static_cast<std::size_t>(count)), Now());
    } else if (network && (count == 0 || (errno != EAGAIN && errno != EINTR))) {
        DropNetworkClient("left");
    }
}

void Server::Send() {
    while (true) {
        const std::string_view due = m_service.Transmittable(Now());
        if (due.empty()) {
            return;
        }
        const int fd = OutputFd();
        const bool network = fd != m_port->Master();
        const ssize_t written =
            network ? ::send(fd, due.data(), due.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                    : ::write(fd, due.data(), due.size());
        if (written < 0) {
            if (network && errno != EAGAIN && errno != EINTR) {
                DropNetworkClient("left");
                continue; // the reply goes on into the terminal
            }
            m_outputBlocked = true; // EAGAIN: the client is not reading; POLLOUT says when
            return;
        }
        m_service.Transmitted(static_cast<std::size_t>(written), Now());
        if (static_cast<std::size_t>(written) < due.size()) {
            m_outputBlocked = true;
            return;
        }
    }
}

// Closing the master hangs the line up: the client's reads fail (EIO, POLLHUP). A half reply
// is left for the client to read first, so it meets the hang-up waiting for the rest.
bool Server::HangUpIfWanted() {
    const SerialService::HangUp wanted = m_service.HangUpWanted(Now());
    const bool network = m_listener && m_listener->Client() >= 0;
    const bool hasRead = network ? m_listener->ClientHasReadAll() : m_port->ClientHasReadAll();
    if (wanted == SerialService::HangUp::None ||
        (wanted == SerialService::HangUp::WhenClientHasRead && !hasRead)) {
        return true;
    }
    m_service.HangUpDone();
    if (network) {
        DropNetworkClient("dropped: the line hung up"); // the client reads the end of the stream
    }
    return ReplacePort();
}

bool Server::ReplacePort() {
    m_port.reset();
    m_outputBlocked = false;
    m_exclusiveLookAt.reset();
    if (!OpenPort()) {
        return false;
    }
    m_service.Note("serving " + m_port->SlavePath());
    return true;
}

bool Server::EndExclusiveIfUnheld(bool closed) {
    if (closed) {
        m_exclusiveLooks = 0;
    }
    m_exclusiveLookAt.reset();
    switch (m_port->EndExclusiveIfUnheld()) {
    case PtyPort::Exclusive::Off:
        return true;
    case PtyPort::Exclusive::Ended:
        m_service.Note("exclusive mode (TIOCEXCL) ended with the last client's close");
        return true;
    case PtyPort::Exclusive::StillHeld:
        if (m_exclusiveLooks < kExclusiveLooks.size()) {
            m_exclusiveLookAt = Now() + kExclusiveLooks[m_exclusiveLooks++];
        }
        return true;
    case PtyPort::Exclusive::HoldLost:
        break;
    }
    m_service.Note("cannot open " + m_port->SlavePath() +
                   " again after looking whether a client still had it (a client took it "
                   "exclusively in that moment): hanging it up");
    return ReplacePort();
}

std::chrono::nanoseconds Server::TimeToWait() const {
    std::chrono::nanoseconds wait = kLongestSleep;
    if (m_service.HangUpWanted(Now()) != SerialService::HangUp::None) {
        return kReadLook;
    }
    if (m_exclusiveLookAt) {
        wait = std::clamp<std::chrono::nanoseconds>(*m_exclusiveLookAt - Now(),
                                                    std::chrono::nanoseconds(0), wait);
    }
    if (m_outputBlocked) {
        return wait; // POLLOUT wakes the loop
    }
    // Wake up at the exact nanosecond a paced byte is due: a millisecond-rounded poll would
    // add up to a millisecond to every reply and hide the line's own timing.
    if (const std::optional<SimTime> due = m_service.NextDue()) {
        wait =
            std::clamp<std::chrono::nanoseconds>(*due - Now(), std::chrono::nanoseconds(0), wait);
    }
    return wait;
}

int Server::Run(int signalPipe) {
    if (!OpenPort() || !OpenListener()) {
        return 1;
    }
    while (true) {
        Send();
        if (!HangUpIfWanted()) {
            return 1; // a new terminal could not be opened after a hang-up
        }
        const std::chrono::nanoseconds wait = TimeToWait();
        const timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000),
                               static_cast<long>(wait.count() % 1'000'000'000)};
        const int client = m_listener ? m_listener->Client() : -1;
        pollfd fds[5] = {{m_port->Master(), 0, 0},
                         {signalPipe, POLLIN, 0},
                         {m_port->Watch(), POLLIN, 0},
                         {m_listener ? m_listener->Listening() : -1, POLLIN, 0},
                         {client, 0, 0}};
        if (m_service.InputRoom() > 0) {
            fds[0].events |= POLLIN;
            fds[4].events |= POLLIN;
        }
        if (m_outputBlocked) {
            fds[OutputFd() == client ? 4 : 0].events |= POLLOUT;
        }
        if (::ppoll(fds, 5, &timeout, nullptr) < 0 && errno != EINTR) {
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
                    // Before the transcript says so: a line written after it must count.
                    m_port->DropWaitingInput();
                    if (m_listener) {
                        m_listener->DropWaitingInput();
                    }
                    m_service.ClearFaults();
                    m_outputBlocked = false;
                }
            }
        }
        // Before the input: a client that closed is gone before the next one's line is acted on.
        const bool closed = (fds[2].revents & POLLIN) && m_port->TakeCloses();
        if ((closed || (m_exclusiveLookAt && Now() >= *m_exclusiveLookAt)) &&
            !EndExclusiveIfUnheld(closed)) {
            return 1; // a new terminal could not be opened
        }
        if (fds[0].revents & POLLIN) {
            Receive(m_port->Master());
        }
        if (fds[0].revents & POLLOUT) {
            m_outputBlocked = false;
        }
        if (client >= 0 && (fds[4].revents & (POLLOUT | POLLERR | POLLHUP))) {
            m_outputBlocked = false;
        }
        if (client >= 0 && m_listener->Client() == client) {
            if ((fds[4].revents & (POLLERR | POLLHUP)) && m_service.InputRoom() == 0) {
                DropNetworkClient("left"); // reset: nothing more can be read
            } else if (fds[4].revents & (POLLIN | POLLERR | POLLHUP)) {
                Receive(client);
            }
        }
        if (fds[3].revents & POLLIN) {
            TakeNetworkClient();
        }
    }
}

} // namespace qvsim
