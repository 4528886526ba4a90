#include "RefusedLine.h"

#include "DetailText.h"
#include "ErrorQueueReading.h"
#include "IoTrace.h"
#include "Messages.h"
#include "NumberText.h"
#include "Session.h"

#include <utility>

namespace qv5318 {
namespace {

// The error the instrument holds for a line it gave no reply, when it still answers at once and
// its event status flags one; nothing otherwise (then the line's timeout stands).
std::optional<InstrumentError> ErrorOfUnanswered(Session& s, std::string_view line) {
    if (!s.Scpi().AnswersAtOnce(line)) {
        return std::nullopt;
    }
    const QueryReply status = s.Scpi().Query("*ESR?");
    const std::optional<std::int64_t> bits = status.Ok() ? ParseInt(status.reply) : std::nullopt;
    if (!bits || (*bits & kEventErrorBits) == 0) {
        return std::nullopt;
    }
    const ErrorQueueContents queue = ReadWholeErrorQueue(s);
    if (!queue.Ok()) {
        return std::nullopt;
    }
    return queue.newest;
}

// The instrument's error in place of the reply: its queue may hold it too, which would be
// blamed on the next call.
template <class Reply> Reply ErrorInPlace(Session& s, Reply reply, std::string_view line) {
    const InstrumentError error = *reply.errorInPlace;
    static_cast<Outcome&>(reply) = s.ReportInstrumentError(error.code, error.text, line);
    return reply;
}

Outcome Refusal(const InstrumentError& error, std::string_view line) {
    return Explained(Cause::InstrumentError,
                     InstrumentErrorText(error, line) +
                         " The instrument gave no reply to the line, nor to a clean resend of "
                         "it, and refused both the same way.");
}

// One query made twice at most: `ask` makes it; a line left unanswered is looked into.
template <class Reply, class Ask>
Reply Refusable(Session& s, std::string_view line, Ask ask, bool (*lookInto)(const Reply&)) {
    Reply first = ask(false);
    if (first.errorInPlace) {
        return ErrorInPlace(s, std::move(first), line);
    }
    if (!lookInto(first)) {
        return first;
    }
    const std::optional<InstrumentError> error = ErrorOfUnanswered(s, line);
    if (!error) {
        return first;
    }
    TraceEvent(s.Scpi().Link(), "no reply to " + Quoted(line, 40) + ", and the instrument holds " +
                                    FormatInt(error->code) + ": sent again");
    Reply again = ask(true);
    if (again.errorInPlace) {
        return ErrorInPlace(s, std::move(again), line);
    }
    if (!lookInto(again)) {
        return again; // answered, or failed some other way: that is the call's outcome
    }
    const std::optional<InstrumentError> same = ErrorOfUnanswered(s, line);
    if (!same || same->code != error->code) {
        return first;
    }
    static_cast<Outcome&>(again) = Refusal(*same, line);
    return again;
}

} // namespace

QueryReply QueryRefusable(Session& s, std::string_view line) {
    return Refusable<QueryReply>(
        s, line, [&](bool) { return s.Scpi().Query(line); },
        [](const QueryReply& r) { return r.unanswered; });
}

AwaitedReply AwaitRefusable(Session& s, std::string_view line, const AwaitLimits& limits) {
    return Refusable<AwaitedReply>(
        s, line,
        [&](bool resend) {
            if (!resend) {
                return s.Scpi().AwaitedQuery(line, limits);
            }
            // The instrument's work is over by now: the resend waits one reply timeout.
            AwaitLimits now = limits;
            now.dueBy = Clock::now();
            return s.Scpi().AwaitedQuery(line, now);
        },
        [](const AwaitedReply& r) { return r.unanswered && r.end == AwaitEnd::Overdue; });
}

} // namespace qv5318
