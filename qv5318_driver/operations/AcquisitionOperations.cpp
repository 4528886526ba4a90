// Starting a scan and fetching its readings.
#include "DetailText.h"
#include "Messages.h"
#include "NumberText.h"
#include "OperationSupport.h"
#include "ReplyParser.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qv5318 {
namespace {

// True when every comma-separated field of `readings` is a number (none at all counts too).
bool AllNumbers(std::string_view readings) {
    if (TrimBlanks(readings).empty()) {
        return true;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = readings.find(',', start);
        if (!ParseReal(readings.substr(start, comma == std::string_view::npos ? readings.npos
                                                                              : comma - start))) {
            return false;
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        start = comma + 1;
    }
}

// True when `reply` has the shape of the fetch line's reply.
bool FitsFetch(std::string_view reply, bool withStatus) {
    const std::vector<std::string_view> fields = SplitResponseFields(reply);
    if (fields.size() != (withStatus ? 2u : 1u)) {
        return false;
    }
    return AllNumbers(fields[0]) && (!withStatus || ParseErrorField(fields[1]).has_value());
}

// How many readings the scan the instrument was last set up for gives, when the cache knows:
// trigger count x sample count. The instrument refuses an INIT for more than its memory holds, so
// a fetch then gives an earlier scan's readings, if any, and must fail; the simulated instrument
// instead fills its memory, and that is its scan.
std::optional<std::int64_t> ExpectedReadings(Session& s) {
    const std::optional<std::string> triggers = s.Cache().Value("TRIG:COUN");
    const std::optional<std::string> samples = s.Cache().Value("SAMP:COUN");
    const std::optional<std::int64_t> t = triggers ? ParseInt(*triggers) : std::nullopt;
    const std::optional<std::int64_t> n = samples ? ParseInt(*samples) : std::nullopt;
    if (!t || !n) {
        return std::nullopt;
    }
    const std::int64_t readings = *t * *n;
    return s.GetOptions().simulate ? std::min(readings, static_cast<std::int64_t>(kReadingMemory))
                                   : readings;
}

std::int64_t CountFields(std::string_view readings) {
    if (TrimBlanks(readings).empty()) {
        return 0;
    }
    return 1 + static_cast<std::int64_t>(std::count(readings.begin(), readings.end(), ','));
}

Outcome FetchFromInstrument(Session& s, ViInt32 maximumTimeMs, std::span<double> readings,
                            ViInt32* actualPoints) {
    const bool withStatus = s.GetOptions().queryInstrStatus;
    const std::string line = withStatus ? "FETC?;:SYST:ERR?" : "FETC?";
    std::string reply;
    Outcome outcome =
        s.Scpi().AwaitedQuery(line, reply, maximumTimeMs, [withStatus](std::string_view got) {
            return FitsFetch(got, withStatus);
        });
    if (outcome.status == VI_ERROR_TMO && s.Scpi().AwaitingReply()) {
        // The scan is still running; its readings stay owed to the next fetch.
        outcome =
            Explained(Cause::ScanNotFinished,
                      "No readings came from " + ShortenedInTheMiddle(s.Scpi().Link().Name()) +
                          " within the maximum time of " + FormatInt(maximumTimeMs) + " ms.");
    }
    if (!outcome.Ok()) {
        return s.DropCacheOnFailure(std::move(outcome));
    }

    const std::vector<std::string_view> fields = SplitResponseFields(reply);
    if (fields.size() != (withStatus ? 2u : 1u)) {
        s.Scpi().LoseStep();
        return s.DropCacheOnFailure(
            Explained(Cause::GarbledAnswer,
                      "The reply to " + Quoted(line) + " was " + Quoted(reply, 60) + "."));
    }
    const ReadingsParse parsed = ParseReadings(fields[0], readings);
    *actualPoints = static_cast<ViInt32>(parsed.stored);
    if (withStatus) {
        Outcome status = s.CheckStatusAndClear(fields[1], line);
        if (!status.Ok()) {
            return s.DropCacheOnFailure(std::move(status));
        }
    }
    if (parsed.garbage) {
        // The readings before the bad field are kept and counted.
        s.Scpi().LoseStep();
        return s.DropCacheOnFailure(
            Explained(Cause::GarbledAnswer,
                      "Reading " + FormatInt(static_cast<std::int64_t>(parsed.badField) + 1) +
                          " of the reply to FETC? is " + Quoted(parsed.badText, 24) +
                          ", not a number; " + FormatInt(static_cast<std::int64_t>(parsed.stored)) +
                          " readings stored. Reply: " + Quoted(fields[0], 32) + "."));
    }
    const std::optional<std::int64_t> expected = ExpectedReadings(s);
    const std::int64_t got = CountFields(fields[0]);
    if (expected && got != 0 && got < *expected) {
        // Part of a reply cut short by a stray line end. (More than the scan takes is only more
        // than there may be room for.)
        s.Scpi().LoseStep();
        return s.DropCacheOnFailure(Explained(
            Cause::FewerReadings,
            "FETC? gave " + FormatInt(got) + " readings, fewer than the " + FormatInt(*expected) +
                " the scan takes (trigger count x sample count); " +
                FormatInt(static_cast<std::int64_t>(parsed.stored)) + " stored."));
    }
    if (got == 0) {
        // A stray empty line may have stood in for the reply.
        s.Scpi().LoseStep();
        return s.DropCacheOnFailure(Explained(
            Cause::NoReadings,
            withStatus ? "FETC? gave no readings, and the instrument reported no error with it."
                       : "FETC? gave no readings: perhaps no scan has run since the last INIT or "
                         "*RST."));
    }
    if (parsed.overRange) {
        return Explained(Cause::OverRange, "Such a reading is stored as NaN (not a number).");
    }
    return Outcome{};
}

} // namespace
} // namespace qv5318

using namespace qv5318;

ViStatus QV5318_Initiate(ViSession session) {
    constexpr const char* kOperation = "QV5318_Initiate";
    return WithSession(session, kOperation, [](Session& s, const ChannelSet& channels) {
        const Command command{.header = "INIT", .cacheable = false};
        // The driver's own reset left the channels measuring voltage, and nothing set them since:
        // a refusal is then most likely the reset's settings, which the message says.
        const bool resetSettings = s.Cache().Value("FUNC", kFirstCardChannel) == "VOLT";
        Outcome outcome = s.Apply(std::span(&command, 1), channels);
        if (resetSettings && outcome.status == IVI_ERROR_INSTRUMENT_STATUS) {
            outcome.detail = Reword(outcome.detail, Cause::InstrumentError, Cause::ResetSettings);
        }
        return outcome;
    });
}

ViStatus QV5318_FetchMultiPoint(ViSession session, ViInt32 maximumTimeMs, ViInt32 arraySize,
                                ViReal64 readingArray[], ViInt32* actualPoints) {
    constexpr const char* kOperation = "QV5318_FetchMultiPoint";
    if (actualPoints != nullptr) {
        *actualPoints = 0;
    }
    return WithSession(session, kOperation, [&](Session& s, const ChannelSet&) {
        if (readingArray == nullptr) {
            return NullPointer(kOperation, "readingArray");
        }
        if (actualPoints == nullptr) {
            return NullPointer(kOperation, "actualPoints");
        }
        if (arraySize < 0) {
            return InvalidValue(kOperation, "array size " + FormatInt(arraySize) + " is negative");
        }
        if (maximumTimeMs < QV5318_VAL_MAX_TIME_INFINITE) {
            return InvalidValue(kOperation, "maximum time " + FormatInt(maximumTimeMs) +
                                                " ms is not -1 (infinite), 0 or more");
        }
        const std::span<double> readings(readingArray, static_cast<std::size_t>(arraySize));
        return FetchFromInstrument(s, maximumTimeMs, readings, actualPoints);
    });
}
