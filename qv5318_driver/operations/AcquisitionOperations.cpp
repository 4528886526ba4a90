// Starting a scan and fetching its readings.
#include "Messages.h"
#include "NumberText.h"
#include "OperationSupport.h"
#include "ReadingsFetch.h"
#include "ScanDuration.h"
#include "ScanSettingsQuery.h"

#include <span>

using namespace qv5318;

ViStatus QV5318_Initiate(ViSession session) {
    constexpr const char* kOperation = "QV5318_Initiate";
    return WithSession(session, kOperation, [](Session& s, const ChannelSet& channels) {
        const Command command{.header = "INIT", .cacheable = false};
        // The driver's own reset left the channels measuring voltage, and nothing set them since:
        // a refusal is then most likely the reset's settings, which the message says.
        const bool resetSettings = s.Cache().Value("FUNC", kFirstCardChannel) == "VOLT";
        if (s.GetOptions().queryInstrStatus && !ExpectedScanSeconds(s.Known())) {
            AskMissingScanSettings(s);
        }
        const auto at = Clock::now();
        Outcome outcome = s.Apply(std::span(&command, 1), channels);
        if (resetSettings && outcome.status == IVI_ERROR_INSTRUMENT_STATUS) {
            outcome.detail = Reword(outcome.detail, Cause::InstrumentError, Cause::ResetSettings);
        }
        s.LastScanStart() =
            Session::ScanStart{at, outcome.Ok() ? std::nullopt : std::optional<Outcome>(outcome)};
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
        Outcome outcome = FetchReadings(s, readings, actualPoints, maximumTimeMs);
        // A fetch the instrument refused, on a line in step, changed no setting: the cache
        // still holds, and with it the next fetch's idea of how long the scan takes.
        const bool refusedInStep =
            outcome.status == IVI_ERROR_INSTRUMENT_STATUS && s.Scpi().InStep();
        return outcome.status < 0 && !refusedInStep ? s.DropCacheOnFailure(std::move(outcome))
                                                    : outcome;
    });
}
