#include "Session.h"

#include "DetailText.h"
#include "IoTrace.h"
#include "Messages.h"
#include "NumberText.h"
#include "RefusedLine.h"
#include "ReplyParser.h"

#include <vector>

namespace qv5318 {
std::string InstrumentErrorText(const InstrumentError& error, std::string_view line) {
    return FormatInt(error.code) + "," + Quoted(error.text, 40) + " for " + Quoted(line, 64) + ".";
}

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
        line += ";*ESR?";
        QueryReply reply = QueryRefusable(*this, line);
        outcome = reply.Ok() ? CheckEventStatus(reply.reply, line) : std::move(reply);
    } else {
        outcome = m_scpi->Send(line);
    }
    if (!outcome.Ok()) {
        for (const Command* command : sent) {
            m_known.Forget(*command, channels);
        }
        return DropCacheOnFailure(std::move(outcome));
    }
    for (const Command* command : sent) {
        m_cache.Record(*command, channels);
        // Only a status says that a command was carried out.
        if (m_options.queryInstrStatus) {
            m_known.Record(*command, channels);
        } else {
            m_known.Forget(*command, channels);
        }
    }
    return outcome;
}

namespace {

std::string EventStatusText(std::int64_t status) {
    std::string names;
    for (const auto& [bit, name] : {std::pair{0x20, "a command error"},
                                    {0x10, "an execution error"},
                                    {0x08, "a device error"},
                                    {0x04, "a query error"}}) {
        if ((status & bit) != 0) {
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
    }
    return "event status " + FormatInt(status) + ": " + names;
}

} // namespace

Outcome Session::CheckEventStatus(std::string_view field, std::string_view line) {
    const std::optional<std::int64_t> status = ParseInt(field);
    if (!status || *status < 0 || *status > 255) {
        m_scpi->LoseStep();
        return Explained(Cause::GarbledAnswer, "The status field of the reply to " +
                                                   Quoted(line, 40) + " was " + Quoted(field, 40) +
                                                   ".");
    }
    if ((*status & kEventErrorBits) == 0) {
        return Outcome{};
    }
    return ReadInstrumentError(line, EventStatusText(*status));
}

Session::QueuedError Session::TakeInstrumentError() {
    QueuedError queued;
    QueryReply reply = m_scpi->Query("SYST:ERR?;*CLS");
    static_cast<Outcome&>(queued) = reply;
    if (reply.Ok()) {
        queued.error = ParseErrorField(reply.reply);
        if (!queued.error) {
            m_scpi->LoseStep();
        }
        queued.reply = std::move(reply.reply);
    }
    return queued;
}

Outcome Session::ReadInstrumentError(std::string_view line, std::string_view flagged) {
    const QueuedError queued = TakeInstrumentError();
    const std::optional<InstrumentError>& error = queued.error;
    const Outcome& reply = queued;
    if (!error || error->code == 0) {
        // The instrument flagged an error; what it was stays unknown.
        std::string detail = "The instrument flagged an error for " + Quoted(line, 64) + " (" +
                             std::string(flagged) + ")";
        if (!reply.Ok()) {
            detail += "; reading its error queue failed: " + std::string(DetailOf(reply.detail));
        } else if (!error) {
            detail += "; its error queue answered " + Quoted(queued.reply, 40) + ".";
        } else {
            detail += ", and its error queue held none.";
        }
        return Explained(Cause::InstrumentError, detail);
    }
    return Explained(Cause::InstrumentError, InstrumentErrorText(*error, line));
}

Outcome Session::ReportInstrumentError(int code, std::string_view text, std::string_view line) {
    Outcome outcome =
        Explained(Cause::InstrumentError,
                  InstrumentErrorText(InstrumentError{code, std::string(text)}, line));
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
