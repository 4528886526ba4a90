/*
 * Passes lines between a pseudo-terminal the driver opens through a link and the instrument's
 * terminal, and spoils one of them when an armed fault strikes. Run's thread writes what is
 * queued, sleeps in poll, then reads; the bytes are cut into lines, and OnDriverLine and
 * OnInstrumentLine choose the fault and fill the queue for the other side. m_truth keeps driver
 * lines, instrument lines and replies, linked by index, so a test can compare what the driver
 * concluded with what really happened. One mutex guards queues, truth and log; helpers that take
 * no lock expect it held once the thread runs.
 */
#include "FaultRelay.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace fault_relay {
namespace {

// Keeps a log entry on one line of printable ASCII: a tab becomes \x09, and a backslash is doubled
// so that text cannot pass for an escape. A text of 250 bytes shows its first 200, then "...(250
// bytes)".
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 200)) {
        // Where char is signed, byte 0xE9 would reach %02X as a negative int and print as
        // FFFFFFE9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    if (text.size() > 200) {
        out += "...(" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// A line that may start a scan: the relay waits for the instrument's *OPC? before it. Taking
// too many lines for one only costs a round trip.
bool MayStartScan(std::string_view line) {
    const std::string upper = Upper(line);
    return upper.find("INIT") != std::string::npos || upper.find("READ") != std::string::npos;
}

// Looks anywhere in the line and in either case, so "fetch?" counts, and so does a fetch that
// follows other commands.
bool Fetches(std::string_view line) {
    return Upper(line).find("FETC") != std::string::npos;
}

void SetRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings); // no echo, no LF → CR LF
        ::tcsetattr(fd, TCSANOW, &settings);
    }
}

// Rounds up, so 0.3 ms becomes 1 and poll does not return just before the moment and spin on zero
// timeouts. A moment already past gives 0, as poll takes a negative number for no limit. The cap
// only wakes Run early, and it then works out the rest afresh.
int ToMs(Clock::duration d) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(ms, 0, 60'000));
}

} // namespace

// The seed is read from m_config because config has been moved from by then, which needs m_config
// to be declared before m_random. m_start is the zero of both the log's stamps and the time given
// to m_shadow.
FaultRelay::FaultRelay(RelayConfig config)
    : m_config(std::move(config)), m_start(Clock::now()), m_random(m_config.seed) {
    // mkdtemp writes the chosen name over the X's, so it needs a buffer of its own that can be
    // changed.
    std::string folderTemplate =
        (std::filesystem::temp_directory_path() / "qv5318-relay-XXXXXX").string();
    if (::mkdtemp(folderTemplate.data()) == nullptr) {
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    }
    m_folder = folderTemplate;
    m_linkPath = m_folder + "/port";
    // Non-blocking, because reads and writes happen with m_mutex held: one that waited would also
    // stop every caller of Arm, LogFrom or BeginCall.
    m_instrument =
        ::open(m_config.instrumentPty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_instrument < 0) {
        throw std::runtime_error("cannot open " + m_config.instrumentPty + ": " +
                                 std::strerror(errno));
    }
    // Done before the thread starts: replies are matched to queries by order alone, so bytes left
    // from earlier use could be taken for the first answer.
    SetRaw(m_instrument);
    ::tcflush(m_instrument, TCIOFLUSH);
    OpenDriverSide();
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, as Run uses every descriptor opened above.
    m_thread = std::thread([this] { Run(); });
}

// The thread may be in a poll without limit, so m_stop needs the Wake after it to be noticed. The
// descriptors are closed only after the join, when nothing polls them any more.
FaultRelay::~FaultRelay() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    Wake();
    m_thread.join();
    CloseDriverSide();
    ::close(m_instrument);
    ::close(m_wake);
    // With an error_code remove_all reports a failure to delete there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void FaultRelay::OpenDriverSide() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        throw std::runtime_error("no pseudo-terminal for the relay");
    }
    const std::string device = ::ptsname(m_master);
    // Held open though nothing here reads it: on Linux a master whose other side nobody has open
    // reports a hang-up, and poll would return at once until the driver came.
    m_deviceSide = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_deviceSide < 0) {
        throw std::runtime_error("cannot open " + device + ": " + std::strerror(errno));
    }
    SetRaw(m_deviceSide); // before the driver opens it, so nothing is echoed back
    // The new link replaces the old one in one step: the driver opens one terminal or the other.
    const std::string fresh = m_linkPath + ".new";
    // create_symlink fails if the name exists, so a leftover goes first.
    std::filesystem::remove(fresh);
    std::filesystem::create_symlink(device, fresh);
    std::filesystem::rename(fresh, m_linkPath);
}

// The -1 marks a side as closed, so a second call does nothing.
void FaultRelay::CloseDriverSide() {
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    if (m_deviceSide >= 0) {
        ::close(m_deviceSide);
        m_deviceSide = -1;
    }
}

// One fault is armed at a time, and a new one replaces the last. The chance is drawn anew for each
// line that qualifies, until one is hit or Disarm is called.
void FaultRelay::Arm(FaultKind kind, double chance) {
    std::lock_guard lock(m_mutex);
    m_armed = kind;
    m_chance = chance;
}

// Stops only a fault that has not struck yet; a silence already begun or a chunk already delayed
// runs its course.
void FaultRelay::Disarm() {
    std::lock_guard lock(m_mutex);
    m_armed.reset();
}

// Turns false by itself once the fault has struck, as Hits disarms it.
bool FaultRelay::Armed() const {
    std::lock_guard lock(m_mutex);
    return m_armed.has_value();
}

// Needs m_mutex held. A silence counts as unsettled even with empty queues, since a command sent
// during it would be lost. A part of a line still waiting for its LF is not considered.
bool FaultRelay::Settled() const {
    return !Silent(Clock::now()) && m_toDriver.empty() && m_toInstrument.empty() &&
           m_unanswered.empty() && !m_awaitingOwnAnswer;
}

// Run notifies after the writes of each pass, and NextWake has it wake when a silence ends, so
// that change is seen too. False means the limit passed first.
bool FaultRelay::WaitUntilSettled(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return Settled(); });
}

// Taken before a step and given to LogFrom afterwards, it selects just the entries that step
// added.
std::size_t FaultRelay::LogSize() const {
    std::lock_guard lock(m_mutex);
    return m_log.size();
}

std::string FaultRelay::LogFrom(std::size_t from) const {
    std::lock_guard lock(m_mutex);
    std::string text;
    for (std::size_t i = from; i < m_log.size(); ++i) {
        text += "  " + m_log[i] + "\n";
    }
    return text;
}

void FaultRelay::Log(const std::string& entry) {
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%10.3f ",
                  std::chrono::duration<double, std::milli>(Clock::now() - m_start).count());
    m_log.push_back(stamp + entry);
}

// The order of the tests matters: a random number is drawn only for the armed kind and a line that
// qualifies, so other lines use up neither the chance nor the seed's sequence. Disarming here
// makes it one fault for each Arm, so a caller may try kind after kind on the same line.
bool FaultRelay::Hits(FaultKind kind, bool qualifies) {
    if (m_armed != kind || !qualifies || !m_random.Chance(m_chance)) {
        return false;
    }
    m_armed.reset();
    return true;
}

void FaultRelay::Applied(FaultKind kind, const std::string& detail) {
    m_truth.faults.push_back(AppliedFault{kind, Clock::now(), detail});
    Log("# fault: " + std::string(FaultName(kind)) + (detail.empty() ? "" : ": " + detail));
}

// Looks only at the front chunk, because later ones wait behind it whatever their own time. A
// front that is already due sets no time: Run asks for POLLOUT instead. With a chunk due in 40 ms
// and a silence ending in 200 ms, the answer is 40 ms from now.
std::optional<Clock::time_point> FaultRelay::NextWake() const {
    std::optional<Clock::time_point> wake;
    const Clock::time_point now = Clock::now();
    if (!m_toDriver.empty() && m_toDriver.front().notBefore > now) {
        wake = m_toDriver.front().notBefore;
    }
    if (Silent(now)) {
        wake = wake ? std::min(*wake, m_silentUntil) : m_silentUntil;
    }
    return wake;
}

// Writes come before the poll, so what the last pass read and queued goes out before the thread
// sleeps. The poll itself runs without the lock, which lets the test's thread in.
void FaultRelay::Run() {
    while (true) {
        int timeoutMs = -1;
        bool driverBlocked = false;
        bool instrumentBlocked = false;
        int master = -1;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) {
                return;
            }
            WriteInstrument();
            WriteDriver();
            m_changed.notify_all();
            const Clock::time_point now = Clock::now();
            // POLLOUT is asked for only while something due could not be written; an idle terminal
            // is nearly always writable and would end each poll at once.
            driverBlocked = !m_toDriver.empty() && m_toDriver.front().notBefore <= now;
            // While the relay's own *OPC? is open nothing may be written, so waiting for room
            // would be a busy loop.
            instrumentBlocked = !m_toInstrument.empty() && !m_awaitingOwnAnswer;
            if (const auto wake = NextWake()) {
                timeoutMs = ToMs(*wake - now);
            }
            master = m_master;
        }
        pollfd fds[3] = {
            {master, static_cast<short>(POLLIN | (driverBlocked ? POLLOUT : 0)), 0},
            {m_instrument, static_cast<short>(POLLIN | (instrumentBlocked ? POLLOUT : 0)), 0},
            {m_wake, POLLIN, 0}};
        if (::poll(fds, 3, timeoutMs) < 0 && errno != EINTR) {
            return;
        }
        if (fds[2].revents & POLLIN) {
            eventfd_t ignored = 0;
            ::eventfd_read(m_wake, &ignored);
        }
        std::lock_guard lock(m_mutex);
        // BeginCall may have emptied the terminal since the poll; the read then finds nothing and
        // returns. The driver's side goes first, as ReadInstrument may hang up and put another
        // terminal in m_master.
        if (fds[0].revents & POLLIN) {
            ReadDriver();
        }
        if (fds[1].revents & POLLIN) {
            ReadInstrument();
        }
    }
}

// Books lines to the right call: whatever the driver wrote before this moment is read under the
// old m_call, and only then does the number change. The lock is held throughout, so Run cannot
// read a line in between.
void FaultRelay::BeginCall(CallId call) {
    {
        std::lock_guard lock(m_mutex);
        // Polling the terminal moves what the driver wrote through the kernel's queue, so all
        // of it can be read now.
        pollfd master{m_master, POLLIN, 0};
        while (::poll(&master, 1, 0) > 0 && (master.revents & POLLIN) && ReadDriver()) {
        }
        m_call = call;
    }
    // The lines just read are queued, but Run may be asleep without a limit and has to be told.
    Wake();
}

// Wakes add up in the eventfd's counter and one read clears them, so several before the thread
// looks cost a single pass.
void FaultRelay::Wake() {
    const eventfd_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

// False means nothing was read, which ends BeginCall's loop. Bytes after the last LF stay for the
// next read: "*IDN?\n*CL" hands on "*IDN?" and keeps "*CL".
bool FaultRelay::ReadDriver() {
    char chunk[4096];
    const ssize_t got = ::read(m_master, chunk, sizeof chunk);
    if (got <= 0) {
        return false;
    }
    m_fromDriver.append(chunk, static_cast<std::size_t>(got));
    std::size_t lf = 0;
    while ((lf = m_fromDriver.find('\n')) != std::string::npos) {
        std::string line = m_fromDriver.substr(0, lf);
        m_fromDriver.erase(0, lf + 1);
        OnDriverLine(std::move(line));
    }
    return true;
}

void FaultRelay::ReadInstrument() {
    char chunk[4096];
    const ssize_t got = ::read(m_instrument, chunk, sizeof chunk);
    if (got <= 0) {
        return;
    }
    m_fromInstrument.append(chunk, static_cast<std::size_t>(got));
    std::size_t lf = 0;
    while ((lf = m_fromInstrument.find('\n')) != std::string::npos) {
        std::string line = m_fromInstrument.substr(0, lf);
        m_fromInstrument.erase(0, lf + 1);
        OnInstrumentLine(std::move(line));
    }
}

// The entry in driverLines holds the text as the driver sent it, before any fault. Its simLine is
// filled in when WriteInstrument has sent the line, and stays empty for one lost in a silence.
void FaultRelay::OnDriverLine(std::string text) {
    const Clock::time_point now = Clock::now();
    const CallId call = m_call;
    const std::size_t index = m_truth.driverLines.size();
    m_truth.driverLines.push_back(DriverLine{text, call, now, std::nullopt, false});
    Log("[" + std::to_string(call) + "] > " + Escaped(text));
    if (Silent(now)) {
        m_truth.driverLines.back().lost = true;
        Log("# silent: the command is lost");
        return;
    }
    std::string sent = text;
    bool damaged = false;
    // Damage goes into `sent` while `text` stays whole for the record. The LF is not part of the
    // text, so the line still ends: "*CLS" without byte 1 arrives as "*LS".
    if (Hits(FaultKind::DropCommandByte, !text.empty())) {
        const std::size_t at = m_random.Below(text.size());
        sent.erase(at, 1);
        damaged = true;
        Applied(FaultKind::DropCommandByte,
                "byte " + std::to_string(at) + " of \"" + Escaped(text) + "\"");
    }
    if (Hits(FaultKind::CommandHeadLost, !text.empty())) {
        // A run of the first bytes, up to past the check value the line sets first.
        const std::size_t lost = 1 + m_random.Below(std::min<std::size_t>(text.size(), 12));
        // A text of 5 bytes loses 1 to 5 of them, so an empty line may be all that arrives; a long
        // one loses at most 12.
        sent.erase(0, lost);
        damaged = true;
        Applied(FaultKind::CommandHeadLost,
                "the first " + std::to_string(lost) + " byte(s) of \"" + Escaped(text) + "\"");
    }
    // Queued before the query has even gone to the instrument, so the stray stands ahead of the
    // true answer.
    if (Hits(FaultKind::StrayBefore, text.find('?') != std::string::npos)) {
        std::string kind;
        std::string stray = MakeStray(kind);
        Applied(FaultKind::StrayBefore, kind + " \"" + Escaped(stray) + "\"");
        QueueStray(stray + "\n", now);
    }
    // Judged by what the instrument will receive, not by what the driver wrote. WriteInstrument
    // stops behind the *OPC? until it is answered, so the scan line leaves only when the earlier
    // lines are done.
    if (MayStartScan(sent)) {
        m_toInstrument.push_back(ToInstrument{"*OPC?\n", true, std::nullopt, false});
    }
    m_toInstrument.push_back(ToInstrument{sent + "\n", false, index, damaged});
}

// Sends in order and picks up a partly written line at item.sent on a later pass. A line is
// recorded and given to m_shadow only when its LF is out.
void FaultRelay::WriteInstrument() {
    while (!m_toInstrument.empty() && !m_awaitingOwnAnswer) {
        ToInstrument& item = m_toInstrument.front();
        const ssize_t written =
            ::write(m_instrument, item.bytes.data() + item.sent, item.bytes.size() - item.sent);
        if (written < 0) {
            return; // EAGAIN: the instrument's terminal is full for now
        }
        item.sent += static_cast<std::size_t>(written);
        if (item.sent < item.bytes.size()) {
            return;
        }
        const std::string line = item.bytes.substr(0, item.bytes.size() - 1);
        // The shadow runs the same line to tell whether an answer is due, whether a scan starts
        // and which errors arise; the matching of replies rests on this verdict.
        const LineVerdict verdict = m_shadow.Execute(
            line, std::chrono::duration_cast<qvsim::SimTime>(Clock::now() - m_start));
        const std::size_t index = m_truth.simLines.size();
        SimLine record;
        record.text = line;
        record.call = item.ownQuery ? kRelayCall : m_truth.driverLines[*item.driverLine].call;
        record.damaged = item.damaged;
        record.answered = verdict.answered;
        record.startsScan = verdict.startsScan;
        record.fetches = Fetches(line);
        record.errors = verdict.errors;
        // Pushed before the epoch is read, so the starting line belongs to its own scan: lines
        // before the first scan have epoch 0, that line and those after it 1.
        if (verdict.startsScan) {
            m_truth.epochs.push_back(Epoch{record.call, index});
        }
        record.epoch = static_cast<int>(m_truth.epochs.size());
        if (item.driverLine) {
            m_truth.driverLines[*item.driverLine].simLine = index;
        }
        if (verdict.answered) {
            m_unanswered.push_back(index);
        }
        std::string note;
        if (item.damaged) {
            note += verdict.errors.empty() ? " (damaged, taken as another valid line)"
                                           : " (damaged, refused)";
        } else if (!verdict.errors.empty()) {
            note += " (refused: " + verdict.errors.front() + ")";
        }
        if (verdict.startsScan) {
            note += " (scan " + std::to_string(record.epoch) + ")";
        }
        Log(std::string(item.ownQuery ? "relay" : "    ") + " >> " + Escaped(line) + note);
        m_truth.simLines.push_back(std::move(record));
        if (item.ownQuery) {
            m_awaitingOwnAnswer = true;
        }
        // Comes last, as `item` refers to the front element.
        m_toInstrument.pop_front();
    }
}

// Replies carry no mark of their query, so the oldest line still unanswered owns this one. A line
// that nobody is waiting for is recorded and not passed on.
void FaultRelay::OnInstrumentLine(std::string text) {
    if (m_unanswered.empty()) {
        m_truth.unexplained.push_back(text);
        Log("# the instrument sent a line no line asked for: " + Escaped(text));
        return;
    }
    const std::size_t simLine = m_unanswered.front();
    m_unanswered.pop_front();
    const std::size_t index = m_truth.replies.size();
    m_truth.replies.push_back(Reply{text, simLine, Delivery::Pending, {}, std::nullopt});
    m_truth.simLines[simLine].reply = index;
    // The reference stays valid because nothing below adds to replies; MakeStray only reads them,
    // and may pick this very one.
    Reply& reply = m_truth.replies.back();
    const Clock::time_point now = Clock::now();
    const bool own = m_truth.simLines[simLine].call == kRelayCall;
    Log(std::string(own ? "relay" : "    ") + " << " + Escaped(text));
    // The driver never asked for this answer and must not see it. Clearing the flag lets the scan
    // line go on the next pass.
    if (own) {
        reply.delivery = Delivery::Withheld;
        m_awaitingOwnAnswer = false;
        return;
    }
    // Noted before the faults are tried, so even a fetch reply that gets lost can come back later
    // as a stray. One that starts with ';' has no readings to offer.
    if (m_truth.simLines[simLine].fetches && !text.empty() && text.front() != ';') {
        m_lastFetchReply = index;
    }
    const std::chrono::milliseconds timeout = m_config.replyTimeout;
    const std::string bytes = text + "\n";
    if (Silent(now)) {
        reply.delivery = Delivery::Lost;
        Log("# silent: the reply is lost");
        return;
    }
    if (Hits(FaultKind::HangUp, true)) {
        reply.delivery = Delivery::Lost;
        Applied(FaultKind::HangUp, "in place of \"" + Escaped(text) + "\"");
        HangUp();
        return;
    }
    if (Hits(FaultKind::Silence, true)) {
        // Lasts one to four reply timeouts: with 500 ms, from 500 to 2000 ms. Chunks queued
        // earlier still go out, as WriteDriver does not look at the silence.
        const auto spell = timeout + std::chrono::milliseconds(m_random.Below(
                                         3 * static_cast<std::uint64_t>(timeout.count()) + 1));
        m_silentUntil = now + spell;
        reply.delivery = Delivery::Lost;
        Applied(FaultKind::Silence,
                std::to_string(spell.count()) + " ms from \"" + Escaped(text) + "\"");
        return;
    }
    if (Hits(FaultKind::DropLine, true)) {
        reply.delivery = Delivery::Lost;
        Applied(FaultKind::DropLine, "\"" + Escaped(text) + "\"");
        return;
    }
    if (Hits(FaultKind::DropByte, true)) {
        const std::size_t at = m_random.Below(bytes.size());
        std::string damaged = bytes;
        damaged.erase(at, 1);
        Applied(FaultKind::DropByte, "byte " + std::to_string(at) + " of \"" + Escaped(text) +
                                         "\"" + (at == text.size() ? " (its LF)" : ""));
        reply.delivered = damaged;
        // The last byte left completes the reply: "12" without byte 0 goes out as "2\n" and is
        // complete at index 1.
        QueueReply(index, damaged, now, damaged.size() - 1, Delivery::Damaged);
        return;
    }
    if (Hits(FaultKind::BitFlip, true)) {
        const std::size_t at = m_random.Below(bytes.size());
        const int bit = static_cast<int>(m_random.Below(8));
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(static_cast<unsigned char>(damaged[at]) ^ (1u << bit));
        Applied(FaultKind::BitFlip, "bit " + std::to_string(bit) + " of byte " +
                                        std::to_string(at) + " of \"" + Escaped(text) + "\"");
        reply.delivered = damaged;
        // A flipped LF ends no line: the reply runs into the next one, or stops there.
        const std::size_t lf = damaged.find('\n');
        // A flip can also make an LF, as bit 6 does to 'J' (0x4A to 0x0A), and the driver's line
        // then ends there. With no LF left the index is one past the end, which WriteDriver never
        // gets beyond, so the reply stays Pending.
        QueueReply(index, damaged, now, lf == std::string::npos ? damaged.size() : lf,
                   Delivery::Damaged);
        return;
    }
    if (Hits(FaultKind::InsertByte, true)) {
        const std::size_t at = m_random.Below(bytes.size() + 1);
        std::string damaged = bytes;
        damaged.insert(at, 1, static_cast<char>(m_random.Below(256)));
        Applied(FaultKind::InsertByte, "at " + std::to_string(at) + " of \"" + Escaped(text) +
                                           "\": \"" + Escaped(damaged) + "\"");
        reply.delivered = damaged;
        // The first LF counts, since an inserted one ends the line early. A byte put in after the
        // LF falls to the next line instead.
        const std::size_t lf = damaged.find('\n');
        QueueReply(index, damaged, now, lf == std::string::npos ? damaged.size() : lf,
                   Delivery::Damaged);
        return;
    }
    const bool hasDigit =
        std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (Hits(FaultKind::DigitChanged, hasDigit)) {
        std::vector<std::size_t> digits;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (std::isdigit(static_cast<unsigned char>(text[i]))) {
                digits.push_back(i);
            }
        }
        const std::size_t at = digits[m_random.Below(digits.size())];
        std::string changed = text;
        const int was = changed[at] - '0';
        // Adds 1 to 9 modulo 10, so the digit always differs: 7 with a draw of 4 gives 12, thus
        // '2'. The line stays well formed, and only its value is wrong.
        changed[at] = static_cast<char>('0' + (was + 1 + static_cast<int>(m_random.Below(9))) % 10);
        reply.delivered = changed;
        Applied(FaultKind::DigitChanged,
                "\"" + Escaped(text) + "\" as \"" + Escaped(changed) + "\"");
        QueueReply(index, changed + "\n", now, changed.size(), Delivery::DigitChanged);
        return;
    }
    if (Hits(FaultKind::SplitPastTimeout, true)) {
        const std::size_t cut = 1 + m_random.Below(bytes.size() - 1);
        // Longer than one timeout whatever its length: 500 ms gives 750 + 100 = 850 ms.
        const auto pause = timeout * 3 / 2 + std::chrono::milliseconds(100);
        Applied(FaultKind::SplitPastTimeout, "\"" + Escaped(bytes.substr(0, cut)) + "\", " +
                                                 std::to_string(pause.count()) + " ms, \"" +
                                                 Escaped(bytes.substr(cut)) + "\"");
        // The first part goes as a stray so that it completes nothing; the reply counts as
        // delivered with the LF in the second. For "ABC\n" cut at 1 the rest is "BC\n", complete
        // at index 4 - 1 - 1 = 2. The last argument tells HangUp that the driver may already hold
        // the beginning.
        QueueStray(bytes.substr(0, cut), now);
        QueueReply(index, bytes.substr(cut), now + pause, bytes.size() - cut - 1, Delivery::Whole,
                   true);
        return;
    }
    if (Hits(FaultKind::Delay, true)) {
        // A draw of 0.4 with a timeout of 500 ms gives 0.3 * 500 = 150 ms.
        const auto delay = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
            (0.1 + 0.5 * m_random.Unit()) * static_cast<double>(timeout.count())));
        Applied(FaultKind::Delay, std::to_string(delay.count()) + " ms: \"" + Escaped(text) + "\"");
        QueueReply(index, bytes, now + delay, text.size(), Delivery::Whole);
        return;
    }
    // The extra line of a double or a stray comes in the same write, or a few milliseconds
    // later, when the driver may already have sent its next command.
    const auto gap = m_random.Chance(1.0 / 3) ? std::chrono::milliseconds(0)
                                              : std::chrono::milliseconds(1 + m_random.Below(10));
    if (Hits(FaultKind::DoubleLine, true)) {
        Applied(FaultKind::DoubleLine,
                "\"" + Escaped(text) + "\", again after " + std::to_string(gap.count()) + " ms");
        // Only the first copy is tied to the reply, so its delivery is settled once.
        QueueReply(index, bytes, now, text.size(), Delivery::Whole);
        QueueStray(bytes, now + gap);
        return;
    }
    if (Hits(FaultKind::StrayAfter, true)) {
        std::string kind;
        const std::string stray = MakeStray(kind);
        Applied(FaultKind::StrayAfter, kind + " \"" + Escaped(stray) + "\" " +
                                           std::to_string(gap.count()) + " ms after the reply");
        QueueReply(index, bytes, now, text.size(), Delivery::Whole);
        QueueStray(stray + "\n", now + gap);
        return;
    }
    QueueReply(index, bytes, now, text.size(), Delivery::Whole);
}

std::string FaultRelay::MakeStray(std::string& kindName) {
    Stray kind = static_cast<Stray>(m_random.Below(5));
    // With no reply recorded yet there is nothing to repeat or imitate.
    if ((kind == Stray::Readings || kind == Stray::Replay) && m_truth.replies.empty()) {
        kind = Stray::NoError;
    }
    kindName = StrayName(kind);
    switch (kind) {
    case Stray::NoError:
        return "0,\"No error\"";
    case Stray::One:
        return m_random.Chance(0.5) ? "1" : "+1";
    case Stray::Number:
        // Gives 2 to 255, so it cannot be mistaken for the One kind.
        return std::to_string(2 + m_random.Below(254));
    case Stray::Readings: {
        // The last fetch reply's shape with new mantissa digits; ten made-up readings when
        // no fetch has been answered yet.
        std::string text;
        if (m_lastFetchReply) {
            text = m_truth.replies[*m_lastFetchReply].text;
        } else {
            for (int i = 0; i < 10; ++i) {
                text += std::string(i ? "," : "") + "+2.3000000E+01";
            }
            text += ";0,\"No error\"";
        }
        // Only mantissa digits change: "+2.3000000E+01" may become "+7.1940382E+01", with sign,
        // length and exponent kept. The loop stops at ';', which leaves the error part behind the
        // readings as it was.
        bool mantissa = true; // from a field's start up to its exponent
        for (char& c : text) {
            if (c == ';') {
                break;
            }
            if (c == ',') {
                mantissa = true;
            } else if (c == 'E' || c == 'e') {
                mantissa = false;
            } else if (mantissa && std::isdigit(static_cast<unsigned char>(c))) {
                c = static_cast<char>('0' + m_random.Below(10));
            }
        }
        return text;
    }
    case Stray::Replay:
        if (m_lastFetchReply && m_random.Chance(0.5)) {
            kindName += " (last fetch)";
            return m_truth.replies[*m_lastFetchReply].text;
        }
        // Draws among the last 16 replies and passes over the relay's own, which the driver was
        // never due. After 16 misses it settles for "No error" and renames the kind, so the log
        // matches what is sent.
        for (int tries = 0; tries < 16; ++tries) {
            const std::size_t back =
                1 + m_random.Below(std::min<std::size_t>(16, m_truth.replies.size()));
            const Reply& earlier = m_truth.replies[m_truth.replies.size() - back];
            if (earlier.delivery != Delivery::Withheld) {
                return earlier.text;
            }
        }
        kindName = StrayName(Stray::NoError);
        return "0,\"No error\"";
    }
    return "0,\"No error\"";
}

// `completes` is the index in `bytes` of the byte that ends the reply for the driver, usually its
// LF. The delivery is not set here but when WriteDriver gets past that byte.
void FaultRelay::QueueReply(std::size_t reply, std::string bytes, Clock::time_point notBefore,
                            std::size_t completes, Delivery onCompletion, bool tail) {
    m_toDriver.push_back(
        ToDriver{std::move(bytes), notBefore, reply, completes, onCompletion, tail, 0});
}

void FaultRelay::QueueStray(std::string bytes, Clock::time_point notBefore) {
    m_toDriver.push_back(
        ToDriver{std::move(bytes), notBefore, std::nullopt, 0, Delivery::Whole, false, 0});
}

// Strictly first in, first out: a delayed chunk at the front holds back all behind it, so lines
// cannot overtake each other.
void FaultRelay::WriteDriver() {
    while (!m_toDriver.empty()) {
        ToDriver& chunk = m_toDriver.front();
        if (chunk.notBefore > Clock::now()) {
            return;
        }
        // Taken before the write, because the driver may read the bytes before the call returns;
        // completedAt is thus never later than their arrival.
        const Clock::time_point before = Clock::now();
        const ssize_t written =
            ::write(m_master, chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent);
        if (written < 0) {
            return; // EAGAIN: the driver has not read what came before
        }
        const std::size_t was = chunk.sent;
        chunk.sent += static_cast<std::size_t>(written);
        // True for just the one write that crosses the index: with completes at 5, a write from 0
        // to 4 does not count and the next, from 4 to 6, does.
        if (chunk.reply && was <= chunk.completes && chunk.sent > chunk.completes) {
            Reply& reply = m_truth.replies[*chunk.reply];
            reply.delivery = chunk.onCompletion;
            reply.completedAt = before;
        }
        if (chunk.sent < chunk.bytes.size()) {
            return;
        }
        Log("     -> " + Escaped(chunk.bytes));
        m_toDriver.pop_front();
    }
}

// Settles what was still queued, then moves the link to a new terminal. Lines on their way to the
// instrument and answers still due are kept, so those answers reach the new terminal.
void FaultRelay::HangUp() {
    for (const ToDriver& chunk : m_toDriver) {
        // A reply of which some bytes went out, or whose first part was sent separately, is
        // Damaged; one not begun is Lost.
        if (chunk.reply && m_truth.replies[*chunk.reply].delivery == Delivery::Pending) {
            m_truth.replies[*chunk.reply].delivery =
                chunk.tail || chunk.sent > 0 ? Delivery::Damaged : Delivery::Lost;
        }
    }
    // Neither the old terminal's unsent bytes nor half a command from it may run into the new
    // one's traffic.
    m_toDriver.clear();
    m_fromDriver.clear();
    // The link leads to the new terminal before the old one hangs up, so the driver, told of
    // the hang-up, opens the new one.
    const int oldMaster = m_master;
    // Saved because OpenDriverSide overwrites both members.
    const int oldDeviceSide = m_deviceSide;
    OpenDriverSide();
    ::close(oldMaster);
    ::close(oldDeviceSide);
    Log("# hung up; the link now leads to " + std::filesystem::read_symlink(m_linkPath).string());
}

} // namespace fault_relay
