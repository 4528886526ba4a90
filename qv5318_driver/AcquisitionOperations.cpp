// Starting a scan and fetching its readings.
#include "DetailText.h"
#include "NumberText.h"
#include "OperationSupport.h"
#include "ReplyParser.h"

#include <span>

namespace qv5318 {
namespace {

Outcome FetchFromInstrument(Session& s, ViInt32 maximumTimeMs, std::span<double> readings,
                            ViInt32* actualPoints) {
    const bool withStatus = s.GetOptions().queryInstrStatus;
    const std::string line = withStatus ? "FETC?;:SYST:ERR?" : "FETC?";
    const Deadline deadline = maximumTimeMs == QV5318_VAL_MAX_TIME_INFINITE
                                  ? Deadline::Never()
                                  : Deadline::After(std::chrono::milliseconds(maximumTimeMs));
    std::string reply;
    Outcome outcome = s.Scpi().Query(line, reply, deadline, maximumTimeMs);
    if (outcome.status == VI_ERROR_TMO) {
        outcome.status = IVIDMM_ERROR_MAX_TIME_EXCEEDED;
        outcome.detail = "The readings did not arrive from " + s.Scpi().Link().Name() +
                         " within the maximum time of " + FormatInt(maximumTimeMs) + " ms.";
    }
    if (!outcome.Ok()) {
        return s.DropCacheOnFailure(std::move(outcome));
    }

    const std::vector<std::string_view> fields = SplitResponseFields(reply);
    if (fields.size() != (withStatus ? 2u : 1u)) {
        return s.DropCacheOnFailure(
            Outcome{IVI_ERROR_UNEXPECTED_RESPONSE,
                    "The reply to " + Quoted(line) + " was " + Quoted(reply, 60) + "."});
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
        return s.DropCacheOnFailure(
            Outcome{IVI_ERROR_UNEXPECTED_RESPONSE,
                    "Reading " + FormatInt(static_cast<std::int64_t>(parsed.badField) + 1) +
                        " of the reply to FETC? is not a number; " +
                        FormatInt(static_cast<std::int64_t>(parsed.stored)) +
                        " readings stored. Reply: " + Quoted(fields[0], 40) + "."});
    }
    if (parsed.stored == 0 && !readings.empty()) {
        return Outcome{IVI_ERROR_UNEXPECTED_RESPONSE,
                       "FETC? gave no readings: no scan has run since the last INIT or *RST."};
    }
    if (parsed.overRange) {
        return Outcome{IVIDMM_WARN_OVER_RANGE, "At least one reading was over range (or its "
                                               "thermocouple open) and is stored as NaN."};
    }
    return Outcome{};
}

} // namespace
} // namespace qv5318

using namespace qv5318;

ViStatus QV5318_Initiate(ViSession session) {
    constexpr const char* kOperation = "QV5318_Initiate";
    return WithSession(session, kOperation, [](Session& s, const ChannelSet& channels) {
        const Command command{"INIT", "", false, false};
        return s.Apply(std::span(&command, 1), channels);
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
