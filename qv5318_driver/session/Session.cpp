#include "Session.h"

#include "DetailText.h"
#include "IoTrace.h"
#include "Messages.h"
#include "NumberText.h"
#include "ReplyParser.h"

#include <vector>

namespace qv5318 {
namespace {

// The instrument's own words: its error number and text, and the line they are for.
std::string InstrumentErrorText(const InstrumentError& error, std::string_view line) {
    return FormatInt(error.code) + "," + Quoted(error.text, 40) + " for " + Quoted(line, 64) + ".";
}

} // namespace

Session::Session(const Options& options, std::unique_ptr<Transport> transport)
    : m_options(options),
      m_scpi(std::make_unique<ScpiClient>(std::move(transport), options.driverSetup.timeoutMs)) {}

void Session::Close() {
    m_closed = true;
    std::unique_ptr<ScpiClient> released;
    {
        // RecordFailure may be tracing through the link from a thread without Mutex.
        std::lock_guard lock(m_failureMutex);
        released = std::move(m_scpi);
    }
}

void Session::Interrupt() {
    // m_scpi only changes in Close, which runs after the table dropped this session and with
    // Mutex held; a caller of Interrupt got here before that.
    if (m_scpi) {
        m_scpi->Interrupt();
    }
}

Outcome Session::DropCacheOnFailure(Outcome outcome) {
    if (!outcome.Ok()) {
        m_cache.Clear();
    }
    return outcome;
}

Outcome Session::Apply(std::span<const Command> commands, const ChannelSet& channels) {
    std::string line;
    std::vector<const Command*> sent;
    for (const Command& command : commands) {
        if (m_options.cache && m_cache.Holds(command, channels)) {
            continue;
        }
        if (!line.empty()) {
            line += ";:"; // absolute headers: no dependence on the previous command's node
        }
        line += CommandText(command, channels);
        sent.push_back(&command);
    }
    if (sent.empty()) {
        return Outcome{};
    }
    Outcome outcome;
    if (m_options.queryInstrStatus) {
        line += ";:SYST:ERR?";
        std::string reply;
        outcome = m_scpi->Query(line, reply);
        if (outcome.Ok()) {
            outcome = CheckStatusAndClear(reply, line);
        }
    } else {
        outcome = m_scpi->Send(line);
    }
    if (!outcome.Ok()) {
        return DropCacheOnFailure(std::move(outcome));
    }
    for (const Command* command : sent) {
        m_cache.Record(*command, channels);
    }
    return outcome;
}

Outcome Session::CheckStatusAndClear(std::string_view field, std::string_view line) {
    const std::optional<InstrumentError> error = ParseErrorField(field);
    if (!error) {
        m_scpi->LoseStep();
        return Explained(Cause::GarbledAnswer, "The status field of the reply to " +
                                                   Quoted(line, 40) + " was " + Quoted(field, 40) +
                                                   ".");
    }
    if (error->code == 0) {
        return Outcome{};
    }
    Outcome outcome = Explained(Cause::InstrumentError, InstrumentErrorText(*error, line));
    // Later errors of the same line would otherwise be blamed on the next call. The instrument's
    // error stays the status; a failed *CLS is told after it, since the link may be at fault.
    const Outcome cleared = m_scpi->Send("*CLS");
    if (!cleared.Ok()) {
        outcome.detail += " Clearing it with *CLS failed: " + std::string(DetailOf(cleared.detail));
    }
    return outcome;
}

void Session::RecordFailure(ViStatus status, const std::string& detail) {
    std::lock_guard lock(m_failureMutex);
    if (m_scpi && IsTraced(m_scpi->Link())) {
        TraceEvent(m_scpi->Link(), FailureEvent(status, detail));
    }
    m_failureStatus = status;
    m_failureDetail = detail;
}

bool Session::HasFailure() const {
    std::lock_guard lock(m_failureMutex);
    return m_failureStatus != VI_SUCCESS;
}

std::optional<std::string> Session::FailureDetail(ViStatus status) const {
    std::lock_guard lock(m_failureMutex);
    if (m_failureStatus != status || m_failureDetail.empty()) {
        return std::nullopt;
    }
    return m_failureDetail;
}

} // namespace qv5318
