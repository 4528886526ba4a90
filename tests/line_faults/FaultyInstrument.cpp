#include "FaultyInstrument.h"

#include "RawPty.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace line_faults {
namespace {

constexpr std::size_t kOverLongBytes = 5 * 512 * 1024; // past the driver's 2 MiB line limit
constexpr std::string_view kOverLongTail = "0123\n";
// A chunk that waits for the client to read what came before goes anyway after this long, so a
// client that stops reading cannot stall the instrument.
constexpr auto kDrainLimit = std::chrono::seconds(1);
constexpr auto kDrainPoll = std::chrono::milliseconds(1);
// While the line is full, look again this often even if no POLLOUT comes.
constexpr int kBlockedPollMs = 10;

std::string Shortened(std::string_view text) {
    std::string shown(text.substr(0, 160));
    if (text.size() > shown.size()) {
        shown += "... (" + std::to_string(text.size()) + " bytes)";
    }
    std::string escaped;
    for (const char c : shown) {
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return escaped;
}

} // namespace

const char* FaultName(Fault fault) {
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::Drop:
        return "drop";
    case Fault::Split:
        return "split";
    case Fault::Double:
        return "double";
    case Fault::Delay:
        return "delay";
    case Fault::Late:
        return "late";
    case Fault::InjectBefore:
        return "inject before";
    case Fault::InjectAfter:
        return "inject after";
    case Fault::OverLong:
        return "over-long line";
    case Fault::Dead:
        return "dead";
    case Fault::ReplayBefore:
        return "replay before";
    case Fault::DropCommandByte:
        return "command byte dropped";
    }
    return "?";
}

FaultyInstrument::FaultyInstrument(FaultPlan plan)
    : m_plan(std::move(plan)), m_switchedOn(std::chrono::steady_clock::now()) {
    test_pty::RawPty pty = test_pty::OpenRawPty();
    m_master = pty.master;
    m_deviceSide = pty.deviceSide;
    m_devicePath = std::move(pty.devicePath);
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { Run(); });
}

FaultyInstrument::~FaultyInstrument() {
    const eventfd_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
    m_thread.join();
    ::close(m_master);
    ::close(m_deviceSide);
    ::close(m_stop);
}

ModelTime FaultyInstrument::Now() const {
    return std::chrono::duration_cast<ModelTime>(std::chrono::steady_clock::now() - m_switchedOn);
}

bool FaultyInstrument::FaultApplied() const {
    std::lock_guard lock(m_mutex);
    return m_applied;
}

bool FaultyInstrument::WaitForFault(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_applied; });
}

void FaultyInstrument::ComeBack() {
    std::lock_guard lock(m_mutex);
    m_dead = false;
    Log("# answering again");
}

bool FaultyInstrument::SendUnsolicited(const std::string& line, std::chrono::milliseconds limit) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_output.empty()) {
            Log("# cannot send unasked while a reply is on its way");
            return false;
        }
        Log("# unasked:");
        Queue(line + "\n", Now());
        Send();
        if (!m_output.empty()) {
            return false;
        }
    }
    // The client is idle: the bytes are readable on the device side once they have arrived.
    pollfd device{m_deviceSide, POLLIN, 0};
    return ::poll(&device, 1, static_cast<int>(limit.count())) > 0 && (device.revents & POLLIN);
}

int FaultyInstrument::ScanNumber() const {
    std::lock_guard lock(m_mutex);
    return m_model.ScanNumber();
}

std::string FaultyInstrument::Transcript() const {
    std::lock_guard lock(m_mutex);
    std::string text = "transcript of the instrument on " + m_devicePath + ":\n";
    for (const std::string& entry : m_transcript) {
        text += "  " + entry + "\n";
    }
    return text;
}

void FaultyInstrument::Log(const std::string& entry) {
    m_transcript.push_back(entry);
}

void FaultyInstrument::Run() {
    while (true) {
        std::optional<ModelTime> wake;
        bool writeBlocked = false;
        {
            std::lock_guard lock(m_mutex);
            wake = Send();
            writeBlocked = !wake && !m_output.empty();
        }
        int timeoutMs = -1;
        if (wake) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*wake - Now());
            timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
        } else if (writeBlocked) {
            timeoutMs = kBlockedPollMs;
        }
        pollfd fds[2] = {{m_master, static_cast<short>(POLLIN | (writeBlocked ? POLLOUT : 0)), 0},
                         {m_stop, POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if (fds[0].revents & POLLIN) {
            Receive();
        }
    }
}

void FaultyInstrument::Receive() {
    char chunk[65536];
    const ssize_t got = ::read(m_master, chunk, sizeof chunk);
    if (got <= 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_pendingInput.append(chunk, static_cast<std::size_t>(got));
    std::size_t lf = 0;
    while ((lf = m_pendingInput.find('\n')) != std::string::npos) {
        std::string line = m_pendingInput.substr(0, lf);
        m_pendingInput.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        ActOn(line);
    }
    m_changed.notify_all();
}

void FaultyInstrument::ActOn(const std::string& line) {
    Log("> " + Shortened(line));
    bool target = false;
    // The commands after the check value the driver sets first ("*ESE 7;INIT;*ESR?;*ESE?").
    const std::size_t head =
        line.starts_with("*ESE ") && line.find(';') != std::string::npos ? line.find(';') + 1 : 0;
    if (!m_applied && m_plan.fault != Fault::None &&
        std::string_view(line).substr(head).starts_with(m_plan.target)) {
        target = ++m_targetSeen >= m_plan.occurrence;
    }
    std::string received = line;
    if (target && m_plan.fault == Fault::DropCommandByte && received.size() > head + 1) {
        received.erase(head + 1, 1);
        m_applied = true;
        Log("# fault: command byte dropped: " + Shortened(received));
        target = false;
    }
    const ModelTime at = std::max(Now(), m_busyUntil);
    const ModelReply reply = m_model.Answer(received, at);
    m_busyUntil = std::max(m_busyUntil, reply.readyAt);

    if (target && m_plan.fault == Fault::Dead) {
        m_applied = true;
        m_dead = true;
        Log("# fault: dead from here");
    }
    if (m_dead) {
        if (!reply.text.empty()) {
            Log("# dead: reply withheld: " + Shortened(reply.text));
        }
        return;
    }
    const bool injects = m_plan.fault == Fault::InjectBefore || m_plan.fault == Fault::InjectAfter;
    if (target && (!reply.text.empty() || injects)) {
        m_applied = true;
        Log(std::string("# fault: ") + FaultName(m_plan.fault));
        ApplyFault(reply);
    } else if (!reply.text.empty()) {
        QueueWithHeld(reply.text, reply.readyAt);
    }
    if (!reply.text.empty()) {
        m_replies.emplace_back(line.substr(head), reply.text);
    }
}

void FaultyInstrument::ApplyFault(const ModelReply& reply) {
    const std::string& text = reply.text;
    const std::string injected = m_plan.injected + "\n";
    switch (m_plan.fault) {
    case Fault::Drop:
        Log("# reply dropped: " + Shortened(text));
        break;
    case Fault::Split: {
        const std::size_t middle = std::max<std::size_t>(1, (text.size() - 1) / 2);
        Queue(text.substr(0, middle) + "\n" + text.substr(middle), reply.readyAt);
        break;
    }
    case Fault::Double:
        Queue(text + text, reply.readyAt);
        break;
    case Fault::Delay:
        Queue(text, reply.readyAt + m_plan.delay);
        break;
    case Fault::Late:
        m_held = text;
        break;
    case Fault::InjectBefore:
        Queue(injected + text, reply.readyAt);
        break;
    case Fault::InjectAfter:
        Queue(text + injected, reply.readyAt);
        break;
    case Fault::OverLong:
        Queue(std::string(kOverLongBytes - kOverLongTail.size(), '7'), reply.readyAt);
        m_held = kOverLongTail;
        break;
    case Fault::ReplayBefore: {
        std::string copy;
        for (auto earlier = m_replies.rbegin(); earlier != m_replies.rend(); ++earlier) {
            if (earlier->first.starts_with(m_plan.replayOf)) {
                copy = earlier->second;
                break;
            }
        }
        Log("# replayed: " + Shortened(copy));
        Queue(copy + text, reply.readyAt);
        break;
    }
    case Fault::None:
    case Fault::Dead:
    case Fault::DropCommandByte:
        break;
    }
}

void FaultyInstrument::Queue(std::string bytes, ModelTime notBefore, bool afterDrain) {
    m_output.push_back(Chunk{std::move(bytes), notBefore, afterDrain});
}

// Held bytes go in one write with the first half of this reply; the second half follows once the
// client has read the first, so that a client dropping what follows a line it discards loses the
// start of its own reply.
void FaultyInstrument::QueueWithHeld(const std::string& reply, ModelTime readyAt) {
    if (m_held.empty()) {
        Queue(reply, readyAt);
        return;
    }
    const std::size_t half = std::max<std::size_t>(1, reply.size() / 2);
    Queue(m_held + reply.substr(0, half), readyAt);
    Queue(reply.substr(half), readyAt, true);
    m_held.clear();
}

bool FaultyInstrument::ClientHasUnread() const {
    // Bytes written to the master reach the device side from a kernel work queue; polling the
    // device side pushes them through, so no POLLIN afterwards means the client has read them.
    pollfd device{m_deviceSide, POLLIN, 0};
    return ::poll(&device, 1, 0) > 0 && (device.revents & POLLIN);
}

std::optional<ModelTime> FaultyInstrument::Send() {
    while (!m_output.empty()) {
        Chunk& chunk = m_output.front();
        const ModelTime now = Now();
        if (now < chunk.notBefore) {
            return chunk.notBefore;
        }
        if (!chunk.started) {
            if (chunk.waitingSince == ModelTime{}) {
                chunk.waitingSince = now;
            }
            if (chunk.afterDrain && ClientHasUnread() && now - chunk.waitingSince < kDrainLimit) {
                return now + kDrainPoll;
            }
            chunk.started = true;
        }
        const ssize_t written =
            ::write(m_master, chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent);
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            Log("# write failed: " + std::to_string(errno));
            m_output.clear();
            return std::nullopt;
        }
        chunk.sent += static_cast<std::size_t>(std::max<ssize_t>(0, written));
        if (chunk.sent < chunk.bytes.size()) {
            return std::nullopt; // the line is full: wait until it takes more
        }
        Log("< " + Shortened(chunk.bytes));
        m_output.pop_front();
    }
    return std::nullopt;
}

} // namespace line_faults
