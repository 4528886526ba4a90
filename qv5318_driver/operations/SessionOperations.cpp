// Opening and closing sessions, channel sessions and the message texts.
#include "DetailText.h"
#include "IoTrace.h"
#include "Messages.h"
#include "NumberText.h"
#include "OpenSession.h"
#include "OperationSupport.h"
#include "PortAliases.h"
#include "PortOpen.h"
#include "ReplyParser.h"
#include "ResourceName.h"
#include "SimulatedTransport.h"
#include "StatusTable.h"

#include <algorithm>
#include <cstring>

namespace qv5318 {
namespace {

constexpr std::size_t kMessageChars = QV5318_ERROR_MESSAGE_SIZE - 1;

// The message of `status` with the detail of its failure: a detail the catalogue explained (what
// happened, what to do, the detail) stands alone; any other, such as a wrong argument's, follows
// the status's own text.
std::string MessageText(ViStatus status, const std::string& detail) {
    if (IsExplained(detail)) {
        return "QV5318: " + detail;
    }
    // A text no cause worded still opens with what happened in plain words; the status's
    // standard text leads only where it speaks to the program's author (a wrong argument).
    if (const CauseWording* plain = PlainWordingOf(status)) {
        return "QV5318: " + Explain(plain->cause, detail);
    }
    return "QV5318: " + StatusText(status) + (detail.empty() ? "" : " " + detail);
}

// Queries `line` for an answer that `fits`. A line that comes in its place (one in flight from
// an earlier session or program, or one that does not fit) costs a resynchronisation and one more
// try. On failure the reply, if any, is the line that came: the caller words what it was.
QueryReply QueryFitting(ScpiClient& scpi, std::string_view line,
                        bool (*fits)(std::string_view reply)) {
    QueryReply got = scpi.Query(line);
    const bool answered = got.Ok() ? fits(got.reply) : false;
    const bool foreign =
        !got.Ok() && !got.foreign.empty() &&
        (got.status == IVI_ERROR_UNEXPECTED_RESPONSE || got.status == VI_ERROR_TMO);
    if (answered || (!got.Ok() && !foreign)) {
        return got;
    }
    scpi.LoseStep();
    QueryReply again = scpi.Query(line);
    if (again.Ok()) {
        return again;
    }
    // When the second try fails too, the first answer is what the caller hears about.
    if (foreign) {
        static_cast<Outcome&>(got) = Outcome{};
        got.reply = std::move(got.foreign);
    }
    return got;
}

bool IsIdentity(std::string_view reply) {
    return ParseIdentity(reply).has_value();
}

std::string GarbleHint(std::string_view reply, int baud) {
    if (!IsGarbled(reply) || baud <= 0) {
        return "";
    }
    return " Another baud rate than " + FormatInt(baud) + " at the instrument?";
}

// The reset line's answer: *OPC?'s 1 (in NR1, which may carry a sign: "+1") and *ESR?'s event
// status, two fields.
bool IsResetConfirmation(std::string_view reply) {
    const std::vector<std::string_view> fields = SplitResponseFields(reply);
    if (fields.size() != 2) {
        return false;
    }
    const std::optional<std::int64_t> done = ParseInt(fields[0]);
    const std::optional<std::int64_t> status = ParseInt(fields[1]);
    return done && *done == 1 && status && *status >= 0 && *status <= 255;
}

Outcome IdentifyInstrument(ScpiClient& scpi) {
    QueryReply got = QueryFitting(scpi, "*IDN?", IsIdentity);
    if (!got.Ok()) {
        return got;
    }
    const std::string& reply = got.reply;
    const std::optional<Identity> identity = ParseIdentity(reply);
    if (!identity) {
        scpi.LoseStep(); // the next try gets in step first
        if (IsTelnetNegotiation(reply) && StartsWithIgnoringCase(scpi.Link().Name(), "socket://")) {
            return Explained(Cause::TelnetOnRawLine, ShortenedInTheMiddle(scpi.Link().Name(), 48) +
                                                         " answered *IDN? with " +
                                                         Quoted(reply, 24) + ".");
        }
        if (IsGarbled(reply)) {
            // What the user acts on (the rate the line ran at) first, the bytes last.
            const int baud = scpi.Link().Baud();
            return Explained(Cause::GarbledIdentity,
                             (baud > 0 ? "It ran at " + FormatInt(baud) + " baud: " : "") +
                                 ShortenedInTheMiddle(scpi.Link().Name(), 48) +
                                 " answered *IDN? with " + Quoted(reply, 40) + ".");
        }
        return Explained(Cause::AnotherInstrument, ShortenedInTheMiddle(scpi.Link().Name()) +
                                                       " answered *IDN? with " + Quoted(reply, 40) +
                                                       ", not maker,model,serial,firmware.");
    }
    if (!EqualsIgnoringCase(identity->model, "QV5318")) {
        return Explained(Cause::AnotherInstrument, ShortenedInTheMiddle(scpi.Link().Name()) +
                                                       " answered *IDN? with " + Quoted(reply, 60) +
                                                       ".");
    }
    return Outcome{};
}

Outcome ResetInstrument(ScpiClient& scpi) {
    // *CLS first and *ESR? last: an error of any command of the line (a damaged "*RST", say)
    // stays in the event status the line reads back, where a *CLS after it would wipe it.
    constexpr std::string_view kReset = "*CLS;*RST;*OPC?;*ESR?";
    QueryReply got = QueryFitting(scpi, kReset, IsResetConfirmation);
    if (!got.Ok()) {
        return got;
    }
    const std::string& reply = got.reply;
    if (!IsResetConfirmation(reply)) {
        scpi.LoseStep();
        return Explained(Cause::ResetNotConfirmed, ShortenedInTheMiddle(scpi.Link().Name()) +
                                                       " answered " + Quoted(kReset) + " with " +
                                                       Quoted(reply, 40) + " instead of 1;0." +
                                                       GarbleHint(reply, scpi.Link().Baud()));
    }
    const std::optional<std::int64_t> status = ParseInt(SplitResponseFields(reply)[1]);
    if ((*status & kEventErrorBits) != 0) {
        // A command of the reset line was refused or damaged on the way: the reset may not
        // have happened.
        return Explained(Cause::ResetNotConfirmed,
                         ShortenedInTheMiddle(scpi.Link().Name()) + " flagged an error (event " +
                             "status " + FormatInt(*status) + ") for " + Quoted(kReset) + ".");
    }
    return Outcome{};
}

// Wraps the link in a trace when one is set; the trace is returned to learn the session's handle.
std::shared_ptr<IoTrace> OpenTrace(const OpenSettings& settings, std::unique_ptr<Transport>& link) {
    if (!settings.trace) {
        return nullptr;
    }
    std::shared_ptr<IoTrace> trace = IoTrace::Open(settings.trace->path, settings.trace->origin,
                                                   link->Name(), StandardErrorTraceWarnings());
    link = std::make_unique<TracingTransport>(std::move(link), trace);
    return trace;
}

// The link InitWithOptions' resource and options name: the simulated instrument, or the line
// its alias names (a serial device or a network connection), in a trace when one is set.
struct LinkOpen : Outcome {
    std::unique_ptr<Transport> transport;
    std::shared_ptr<IoTrace> trace;
    int defaultPort = 0; // n of ASRLn when no variable or file named the device
    std::string device;
    // The reply timeout of the line opened: DriverSetup's Timeout when given, else the port's own
    // (from QV5318_ASRLn or a ports.conf), else the driver's; none when simulating.
    std::optional<int> replyTimeoutMs;
};

// Opens `line` within the reply timeout and wraps it in the trace `settings` name, if any.
LinkOpen OpenTracedLine(const PortConfig& line, const OpenSettings& settings,
                        const Options& options) {
    LinkOpen link;
    const int replyTimeoutMs = options.driverSetup.timeoutGiven
                                   ? options.driverSetup.timeoutMs
                                   : line.replyTimeoutMs.value_or(options.driverSetup.timeoutMs);
    // A network line's lookup, connection and set-up get the time a reply gets.
    LineOpen opened = OpenLine(line, std::chrono::milliseconds(replyTimeoutMs));
    if (!opened.Ok()) {
        static_cast<Outcome&>(link) = Outcome{opened.status, std::move(opened.message)};
        return link;
    }
    link.transport = std::move(opened.transport);
    link.trace = OpenTrace(settings, link.transport);
    if (link.trace && !settings.lookup.note.empty()) {
        link.trace->Event("note: " + settings.lookup.note);
    }
    link.device = line.device;
    link.replyTimeoutMs = replyTimeoutMs;
    return link;
}

LinkOpen OpenLink(const ResourceTarget& target, const Options& options) {
    if (options.simulate) {
        LinkOpen link;
        link.transport = std::make_unique<SimulatedTransport>();
        return link;
    }
    const AliasSources sources = ProcessAliasSources();
    if (target.portNumber == 0) {
        // A socket resource names its line itself; the trace and a bad ports.conf still count.
        OpenSettings settings;
        const AliasFiles files = LoadAliasFiles(sources);
        if (!files.problem.empty()) {
            LinkOpen link;
            static_cast<Outcome&>(link) =
                Outcome{VI_ERROR_INV_RSRC_NAME, Explain(Cause::PortSetWrongly, files.problem)};
            return link;
        }
        settings.trace = ResolveTrace(sources, files);
        return OpenTracedLine(target.socket, settings, options);
    }
    const OpenSettings settings = LookUpOpenSettings(target.portNumber, sources);
    if (!settings.lookup.Ok()) {
        LinkOpen link;
        static_cast<Outcome&>(link) =
            Outcome{settings.lookup.status, Explain(Cause::PortSetWrongly, settings.lookup.detail)};
        return link;
    }
    LinkOpen link = OpenTracedLine(settings.lookup.port, settings, options);
    if (link.Ok() && settings.lookup.source == PortSource::Default) {
        link.defaultPort = target.portNumber;
    }
    return link;
}

// A default port that opened but does not answer as a QV5318 may simply be the wrong port:
// the message then says how to pick another, when there is room for it.
void HintAtOtherPorts(const LinkOpen& link, ViStatus status) {
    if (link.defaultPort == 0 ||
        (status != VI_ERROR_TMO && status != VI_ERROR_CONN_LOST &&
         status != IVI_ERROR_ID_QUERY_FAILED && status != IVI_ERROR_RESET_FAILED)) {
        return;
    }
    const std::optional<std::string> detail = ThreadFailureDetail(status);
    if (!detail) {
        return;
    }
    // The message is at most QV5318_ERROR_MESSAGE_SIZE - 1 characters.
    const std::size_t used = MessageText(status, *detail).size() - detail->size();
    const std::size_t room =
        QV5318_ERROR_MESSAGE_SIZE - 1 > used ? QV5318_ERROR_MESSAGE_SIZE - 1 - used : 0;
    Report(nullptr, Outcome{status, WithOtherPortHint(*detail, link.defaultPort, room)});
}

} // namespace

ViStatus OpenSession(std::unique_ptr<Transport> transport, const Options& options, bool idQuery,
                     bool reset, ViSession* newSession) {
    constexpr const char* kOperation = "QV5318_InitWithOptions";
    try {
        if (newSession == nullptr) {
            return Report(nullptr, NullPointer(kOperation, "newSession"));
        }
        *newSession = VI_NULL;
        if (!transport) {
            return Report(nullptr, NullPointer(kOperation, "transport"));
        }
        auto session = std::make_shared<Session>(options, std::move(transport));
        if (idQuery) {
            const Outcome outcome = IdentifyInstrument(session->Scpi());
            if (!outcome.Ok()) {
                return Report(nullptr, outcome);
            }
        }
        if (reset) {
            const Outcome outcome = ResetInstrument(session->Scpi());
            if (!outcome.Ok()) {
                return Report(nullptr, outcome);
            }
            // The reset is confirmed, and *IDN? named a QV5318: its settings are the documented
            // reset values, so setting one of them again need not go on the line.
            if (idQuery) {
                session->Cache().LoadResetState();
                session->Known().LoadResetState();
            }
            session->LastScanStart().afterReset = true;
        }
        *newSession = SessionTable::Instance().Add(std::move(session));
        return VI_SUCCESS;
    } catch (...) {
        if (newSession != nullptr) {
            *newSession = VI_NULL;
        }
        return ReportInternal(kOperation);
    }
}

} // namespace qv5318

using namespace qv5318;

ViStatus QV5318_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                                ViConstString optionString, ViSession* newSession) {
    constexpr const char* kOperation = "QV5318_InitWithOptions";
    try {
        if (newSession == nullptr) {
            return Report(nullptr, NullPointer(kOperation, "newSession"));
        }
        *newSession = VI_NULL;
        if (resourceName == nullptr) {
            return Report(nullptr, NullPointer(kOperation, "resourceName"));
        }
        const OptionsParse parsed = ParseOptions(optionString == nullptr ? "" : optionString);
        if (!parsed.Ok()) {
            return Report(nullptr, parsed);
        }
        const ResourceTarget target = ParseResourceName(resourceName);
        if (!target.Ok()) {
            return Report(nullptr, target);
        }
        LinkOpen link = OpenLink(target, parsed.options);
        if (!link.Ok()) {
            return Report(nullptr, link);
        }
        Options options = parsed.options;
        options.driverSetup.timeoutMs = link.replyTimeoutMs.value_or(options.driverSetup.timeoutMs);
        const ViStatus status = OpenSession(std::move(link.transport), options, idQuery != VI_FALSE,
                                            resetDevice != VI_FALSE, newSession);
        HintAtOtherPorts(link, status);
        if (link.trace) {
            link.trace->SetSession(*newSession);
            if (status != VI_SUCCESS) {
                link.trace->Event(FailureEvent(status, ThreadFailureDetail(status).value_or("")));
            }
        }
        return status;
    } catch (...) {
        if (newSession != nullptr) {
            *newSession = VI_NULL;
        }
        return ReportInternal(kOperation);
    }
}

ViStatus QV5318_error_message(ViSession session, ViStatus status,
                              ViChar message[QV5318_ERROR_MESSAGE_SIZE]) {
    if (message == nullptr) {
        return IVI_ERROR_NULL_POINTER;
    }
    message[0] = '\0';
    try {
        ViStatus result = VI_SUCCESS;
        std::optional<std::string> detail;
        bool hasOwnFailure = false;
        if (session != VI_NULL) {
            const std::optional<SessionTarget> target = SessionTable::Instance().Find(session);
            if (target) {
                // A detail of the session's own, or none when its last failure was another:
                // the thread's last failure may belong to another session.
                if (target->session->HasFailure()) {
                    hasOwnFailure = true;
                    detail = target->session->FailureDetail(status);
                }
            } else {
                result = VI_ERROR_INV_OBJECT; // the text is written all the same
            }
        }
        if (!detail && !hasOwnFailure) {
            detail = ThreadFailureDetail(status);
        }
        std::string text = MessageText(status, detail.value_or(""));
        if (text.size() > kMessageChars) {
            text.resize(kMessageChars - 3);
            text += "...";
        }
        std::memcpy(message, text.c_str(), text.size() + 1);
        return result;
    } catch (...) {
        std::strcpy(message, "QV5318: Internal driver error.");
        return QV5318_ERROR_INTERNAL;
    }
}

ViSession QV5318_ChannelList(ViSession session, ViConstString channelList) {
    constexpr const char* kOperation = "QV5318_ChannelList";
    try {
        const std::optional<SessionTarget> target = SessionTable::Instance().Find(session);
        if (!target) {
            // As for a bad list, the reason of the VI_NULL is kept as an unknown channel name.
            Report(nullptr,
                   Outcome{IVI_ERROR_UNKNOWN_CHANNEL_NAME, InvalidSession(session).detail + " " +
                                                               kOperation + " returned VI_NULL."});
            return VI_NULL;
        }
        if (channelList == nullptr) {
            Report(target->session.get(), NullPointer(kOperation, "channelList"));
            return VI_NULL;
        }
        const ChannelListParse parsed = ParseChannelList(channelList);
        if (!parsed.Ok()) {
            Report(target->session.get(),
                   Outcome{parsed.status, std::string(kOperation) + "(" + Quoted(channelList, 40) +
                                              "): " + parsed.detail + "; it returned VI_NULL."});
            return VI_NULL;
        }
        // A channel session's list replaces, not narrows, the list it was made from.
        return SessionTable::Instance().ChannelSession(target->root, parsed.set);
    } catch (...) {
        ReportInternal(kOperation);
        return VI_NULL;
    }
}

ViStatus QV5318_close(ViSession session) {
    constexpr const char* kOperation = "QV5318_close";
    try {
        const std::optional<SessionTarget> target = SessionTable::Instance().Find(session);
        if (target && target->channels) {
            return Report(nullptr, Outcome{VI_ERROR_INV_OBJECT,
                                           "QV5318_close takes the session, not one of its "
                                           "channel sessions."});
        }
        const std::shared_ptr<Session> removed = SessionTable::Instance().Remove(session);
        if (!removed) {
            return Report(nullptr, InvalidSession(session));
        }
        // An operation of another thread may be waiting on the instrument: wake it rather
        // than wait out its timeout (or forever, for a fetch without a time limit).
        removed->Interrupt();
        std::lock_guard lock(removed->Mutex());
        removed->Close();
        return VI_SUCCESS;
    } catch (...) {
        return ReportInternal(kOperation);
    }
}
