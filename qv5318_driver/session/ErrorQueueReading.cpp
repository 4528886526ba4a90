/*
 * Reads the instrument's error queue entry by entry into a summary (the newest entry, the oldest,
 * a count) and words that summary as the outcome of the line that failed. ReadWholeErrorQueue does
 * the I/O and tells a failed link or a garbled reply through the Outcome base of its result.
 * NewestErrorFor does no I/O and looks at the entries alone, so a failure held in that base does
 * not show in its text.
 */
#include "ErrorQueueReading.h"

#include "DetailText.h"
#include "Messages.h"
#include "NumberText.h"
#include "Session.h"

namespace qv5318 {
namespace {

// SCPI's "Queue overflow": the entry a full queue keeps in place of the newest error.
constexpr int kQueueOverflow = -350;

std::string Entry(const InstrumentError& error) {
    return FormatInt(error.code) + "," + Quoted(error.text, 40);
}

} // namespace

ErrorQueueContents ReadWholeErrorQueue(Session& s) {
    ErrorQueueContents queue;
    // Reaching the limit is not a failure: the loop ends, the last entry read stands as the
    // newest, and the *CLS below drops what is left.
    for (std::size_t i = 0; i < kErrorQueueEntriesRead; ++i) {
        QueryReply reply = s.Scpi().Query("SYST:ERR?");
        if (!reply.Ok()) {
            // Only the Outcome base is assigned, so entries read before the failure stay in
            // `queue`.
            static_cast<Outcome&>(queue) = std::move(reply);
            return queue;
        }
        std::optional<InstrumentError> error = ParseErrorField(reply.reply);
        if (!error) {
            s.Scpi().LoseStep();
            static_cast<Outcome&>(queue) =
                Explained(Cause::GarbledAnswer, "The instrument's error queue answered " +
                                                    Quoted(reply.reply, 40) + " to SYST:ERR?.");
            return queue;
        }
        if (error->code == 0) {
            break;
        }
        // The queue answers oldest first, so each new entry pushes the previous newest into the
        // count. Replies -113, -222, -350, 0 end with newest -350, oldest -113 and older 2; a
        // single error leaves `oldest` empty.
        if (queue.newest) {
            ++queue.older;
            if (!queue.oldest) {
                queue.oldest = queue.newest;
            }
        }
        queue.newest = std::move(error);
    }
    if (queue.newest) {
        // The errors set event status bits that the next status query would blame on its line.
        const Outcome cleared = s.Scpi().Send("*CLS");
        if (!cleared.Ok()) {
            static_cast<Outcome&>(queue) = cleared;
        }
    }
    return queue;
}

Outcome NewestErrorFor(const ErrorQueueContents& queue, std::string_view line) {
    if (!queue.newest) {
        return Outcome{};
    }
    const std::string older = queue.older == 0
                                  ? std::string()
                                  : " " + FormatInt(static_cast<std::int64_t>(queue.older)) +
                                        " older error(s) were waiting in its queue, the oldest " +
                                        Entry(queue.oldest.value_or(*queue.newest)) + ".";
    if (queue.newest->code == kQueueOverflow) {
        return Explained(Cause::InstrumentError,
                         "The instrument's error queue was full, so the error of " +
                             Quoted(line, 64) + " was lost (" + Entry(*queue.newest) + ")." +
                             older);
    }
    return Explained(Cause::InstrumentError, InstrumentErrorText(*queue.newest, line) + older);
}

} // namespace qv5318
