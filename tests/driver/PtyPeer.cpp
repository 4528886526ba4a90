#include "PtyPeer.h"

#include "RawPty.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace driver_test {
namespace {

unsigned NextSerial() {
    static std::atomic<unsigned> serial{0};
    return ++serial;
}

} // namespace

PtyPeer::PtyPeer(Handler handler) : m_serial(NextSerial()), m_handler(std::move(handler)) {
    // The master is non-blocking, so that TrySend can give up on a full line; Send waits for
    // room itself.
    test_pty::RawPty pty = test_pty::OpenRawPty();
    m_master = pty.master;
    m_deviceSide = pty.deviceSide;
    m_devicePath = std::move(pty.devicePath);
    m_uniquePath = std::filesystem::temp_directory_path() /
                   ("pyrova-pty-" + std::to_string(::getpid()) + "-" + std::to_string(m_serial));
    ::unlink(m_uniquePath.c_str());
    ::symlink(m_devicePath.c_str(), m_uniquePath.c_str());
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { Run(); });
}

PtyPeer::~PtyPeer() {
    const eventfd_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
    m_thread.join();
    if (m_master >= 0) {
        ::close(m_master);
    }
    ::close(m_deviceSide);
    ::close(m_stop);
    ::unlink(m_uniquePath.c_str());
}

void PtyPeer::Send(std::string_view bytes) {
    while (!bytes.empty() && m_master >= 0) {
        const ssize_t written = ::write(m_master, bytes.data(), bytes.size());
        if (written < 0 && errno == EAGAIN) {
            pollfd room{m_master, POLLOUT, 0};
            ::poll(&room, 1, -1);
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::size_t PtyPeer::TrySend(std::string_view bytes, std::chrono::milliseconds wait) {
    pollfd room{m_master, POLLOUT, 0};
    if (m_master < 0 || ::poll(&room, 1, static_cast<int>(wait.count())) <= 0) {
        return 0;
    }
    const ssize_t written = ::write(m_master, bytes.data(), bytes.size());
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

void PtyPeer::HangUp() {
    ::close(m_master);
    m_master = -1;
}

std::vector<std::string> PtyPeer::Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool PtyPeer::WaitForLines(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, limit, [&] { return m_lines.size() >= count; });
}

void PtyPeer::Run() {
    std::string pending;
    char chunk[4096];
    while (m_master >= 0) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const ssize_t got = ::read(m_master, chunk, sizeof chunk);
        if (got <= 0) {
            continue;
        }
        pending.append(chunk, static_cast<std::size_t>(got));
        std::size_t lf = 0;
        while (m_master >= 0 && (lf = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, lf);
            pending.erase(0, lf + 1);
            {
                std::lock_guard lock(m_mutex);
                m_lines.push_back(line);
            }
            m_arrived.notify_all();
            if (m_handler) {
                m_handler(*this, line);
            }
        }
    }
}

namespace {

struct ProofSplit {
    std::string command;
    std::string answer;
};

ProofSplit SplitProof(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(';', start), line.size());
        parts.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    // "*ESE a;COMMANDS;*ESE?" and a marker's further ";*ESE b;*ESE?" pairs after it.
    std::vector<std::string> values;
    while (parts.size() >= 2 && parts.back() == "*ESE?" &&
           parts[parts.size() - 2].rfind("*ESE ", 0) == 0) {
        values.insert(values.begin(), parts[parts.size() - 2].substr(5));
        parts.resize(parts.size() - 2);
    }
    if (parts.size() >= 2 && parts.back() == "*ESE?" && parts.front().rfind("*ESE ", 0) == 0) {
        values.insert(values.begin(), parts.front().substr(5));
        parts.pop_back();
        parts.erase(parts.begin());
    }
    ProofSplit split;
    for (const std::string& part : parts) {
        split.command += (split.command.empty() ? "" : ";") + part;
    }
    for (const std::string& value : values) {
        split.answer += (split.answer.empty() ? "" : ";") + value;
    }
    return split;
}

} // namespace

std::string CommandOf(const std::string& line) {
    return SplitProof(line).command;
}

std::string CheckAnswer(const std::string& line) {
    return SplitProof(line).answer;
}

std::string ReplyTo(const std::string& line, const std::string& fields) {
    const std::string answer = CheckAnswer(line);
    return fields + (fields.empty() || answer.empty() ? "" : ";") + answer + "\n";
}

std::optional<std::string> MarkerValue(const std::string& line) {
    const ProofSplit split = SplitProof(line);
    if (!split.command.empty() || split.answer.empty()) {
        return std::nullopt;
    }
    return split.answer;
}

PtyPeer::Handler InstrumentHandler(std::string readings) {
    return [readings](PtyPeer& peer, const std::string& line) {
        std::string reply;
        std::size_t start = 0;
        const std::string command = CommandOf(line);
        // One response field per query in the line, joined with ';'.
        while (start <= command.size()) {
            const std::size_t end = std::min(command.find(';', start), command.size());
            const std::string part = command.substr(start, end - start);
            std::string field;
            bool query = true;
            if (part == "*IDN?") {
                field = "QVLABS,QV5318,MY00001,1.0";
            } else if (part == "*OPC?" || part == "*ESR?") {
                field = part == "*OPC?" ? "1" : "0";
            } else if (part == "SYST:ERR?") {
                field = "0,\"No error\"";
            } else if (part == "FETC?") {
                field = readings;
            } else {
                query = false;
            }
            if (query) {
                reply += (reply.empty() ? "" : ";") + field;
            }
            start = end + 1;
        }
        if (!reply.empty() || !CheckAnswer(line).empty()) {
            peer.Send(ReplyTo(line, reply));
        }
    };
}

} // namespace driver_test
