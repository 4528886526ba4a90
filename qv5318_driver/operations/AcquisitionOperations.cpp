// Starting a scan and fetching its readings.
#include "DetailText.h"
#include "ErrorQueueReading.h"
#include "IoTrace.h"
#include "Messages.h"
#include "NumberText.h"
#include "OperationSupport.h"
#include "RefusedLine.h"
#include "ReplyParser.h"
#include "ScanDuration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qv5318 {
namespace {

// Copies of the readings the fetch takes at most before it gives up on a line that damages each:
// the instrument keeps a scan's readings until the next INIT, so FETC? may ask again.
constexpr int kFetchCopies = 3;
// The longest reading the driver expects in a reply, with its comma, in any SCPI number form it
// reads (NR3 with 17 digits and a three-digit exponent, and blanks), and what the status and
// proof fields add: a reply longer than that for the scan's readings is no reply to FETC?.
constexpr std::size_t kLongestReadingBytes = 32;
constexpr std::size_t kReplyOverheadBytes = 64;
// A scan may take this much longer than the documented timing says before the fetch takes the
// instrument for dead (besides the reply timeout the exchange adds): another instrument's
// settling, a busy host.
constexpr double kScanMargin = 1.25;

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

Outcome StaleScan(const Outcome& initiate) {
    // The readings the instrument holds may be an earlier scan's. The start's own reason first.
    return Outcome{initiate.status,
                   Explain(Cause::StartFailed, "The last QV5318_Initiate failed with: " +
                                                   std::string(DetailOf(initiate.detail)))};
}

Outcome ScanOverdue(Session& s, ViInt32 maximumTimeMs, double scanSeconds) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", scanSeconds);
    return Explained(Cause::NoAnswer,
                     "No readings came from " + ShortenedInTheMiddle(s.Scpi().Link().Name()) +
                         ", though the scan it was set up for takes about " + seconds +
                         " s: the instrument may have stopped mid-scan. (The fetch's maximum "
                         "time was " +
                         FormatInt(maximumTimeMs) + " ms.)");
}

// One copy of the fetch's reply, judged.
enum class Copy { Whole, Damaged, Failed };

struct Judged {
    Copy copy = Copy::Failed;
    Outcome outcome; // the failure, or for a damaged copy why it is taken as damaged
    ReadingsParse parsed;
    std::string field; // the readings field as it came
};

class Fetcher {
public:
    Fetcher(Session& s, std::span<double> readings, ViInt32* actualPoints)
        : m_s(s), m_readings(readings), m_actualPoints(actualPoints),
          m_withStatus(s.GetOptions().queryInstrStatus),
          m_line(m_withStatus ? "FETC?;*ESR?" : "FETC?"), m_expected(ExpectedReadings(s)) {}

    Outcome Run(ViInt32 maximumTimeMs) {
        if (const std::optional<Outcome>& failed = m_s.LastScanStart().failure) {
            return StaleScan(*failed);
        }
        AwaitLimits limits;
        limits.maximumTimeMs = maximumTimeMs;
        const std::optional<double> scanSeconds = ExpectedScanSeconds(m_s.Cache());
        if (scanSeconds && m_s.LastScanStart().at) {
            limits.dueBy =
                *m_s.LastScanStart().at + std::chrono::milliseconds(static_cast<std::int64_t>(
                                              std::ceil(*scanSeconds * kScanMargin * 1000.0)));
        }
        if (m_expected && *m_expected >= 0 &&
            *m_expected < static_cast<std::int64_t>(kMaxReplyBytes / kLongestReadingBytes)) {
            limits.replyBytes =
                static_cast<std::size_t>(*m_expected) * kLongestReadingBytes + kReplyOverheadBytes;
        }
        std::optional<std::string> previous;
        Judged judged;
        for (int copy = 0; copy < kFetchCopies; ++copy) {
            AwaitedReply got = AwaitRefusable(m_s, m_line, limits);
            if (!got.Ok()) {
                return Failed(std::move(got), maximumTimeMs, scanSeconds);
            }
            judged = Judge(got.reply);
            if (judged.copy == Copy::Damaged && previous && *previous == judged.field &&
                judged.outcome.status == VI_SUCCESS) {
                // The same text twice: that is how this instrument writes its readings, whole.
                m_s.LearnedReadingForm() = CommonReadingForm(judged.field).value_or("");
                judged.copy = Copy::Whole;
            }
            if (judged.copy != Copy::Damaged) {
                break;
            }
            TraceEvent(m_s.Scpi().Link(),
                       "readings damaged (" + judged.outcome.detail + "): fetched again");
            previous = judged.field;
            // The scan has ended: a copy comes at once.
            limits.maximumTimeMs = 0;
            limits.dueBy.reset();
        }
        if (judged.copy == Copy::Failed) {
            return judged.outcome;
        }
        if (judged.copy == Copy::Damaged) {
            m_s.Scpi().LoseStep();
            return judged.outcome.status == VI_SUCCESS
                       ? Explained(Cause::GarbledAnswer,
                                   "Every copy of the readings from FETC? departs from the number "
                                   "form of the instrument's readings; " +
                                       FormatInt(static_cast<std::int64_t>(judged.parsed.stored)) +
                                       " stored. Reply: " + Quoted(judged.field, 40) + ".")
                       : judged.outcome;
        }
        if (judged.parsed.overRange) {
            return Explained(Cause::OverRange, "Such a reading is stored as NaN (not a number).");
        }
        return Outcome{};
    }

private:
    Outcome Failed(AwaitedReply got, ViInt32 maximumTimeMs, std::optional<double> scanSeconds) {
        // Unanswered: nothing of the reply came (a check since may have put the line in step).
        if (got.status == VI_ERROR_TMO && (m_s.Scpi().AwaitingReply() || got.unanswered)) {
            if (got.end == AwaitEnd::Overdue && scanSeconds) {
                return ScanOverdue(m_s, maximumTimeMs, *scanSeconds);
            }
            // The scan is still running; its readings stay owed to the next fetch.
            return Explained(
                Cause::ScanNotFinished,
                "No readings came from " + ShortenedInTheMiddle(m_s.Scpi().Link().Name()) +
                    " within the maximum time of " + FormatInt(maximumTimeMs) + " ms.");
        }
        return std::move(static_cast<Outcome&>(got));
    }

    // Stores the readings of `reply` and says whether they are a whole copy of the scan's.
    Judged Judge(std::string_view reply) {
        Judged judged;
        const std::vector<std::string_view> fields = SplitResponseFields(reply);
        const std::size_t dataFields = fields.size() - (m_withStatus ? 1 : 0);
        if (fields.size() > (m_withStatus ? 2u : 1u) ||
            (m_withStatus && fields.size() < 2 && TrimBlanks(fields[0]).empty())) {
            m_s.Scpi().LoseStep();
            judged.outcome = Explained(Cause::GarbledAnswer, "The reply to " + Quoted(m_line) +
                                                                 " was " + Quoted(reply, 60) + ".");
            return judged;
        }
        judged.field = dataFields == 1 ? std::string(fields[0]) : std::string();
        if (const std::optional<InstrumentError> error = ParseErrorField(judged.field)) {
            // The instrument's own error in place of the readings.
            judged.outcome = m_s.ReportInstrumentError(error->code, error->text, m_line);
            return judged;
        }
        judged.parsed = ParseReadings(judged.field, m_readings);
        *m_actualPoints = static_cast<ViInt32>(judged.parsed.stored);
        if (m_withStatus) {
            Outcome status = m_s.CheckEventStatus(fields.back(), m_line);
            if (!status.Ok()) {
                judged.outcome = std::move(status);
                return judged;
            }
        }
        const std::int64_t got = CountFields(judged.field);
        if (got == 0) {
            // No readings: the instrument's error queue says why; with the status query on it
            // said nothing, and a stray empty line may have stood in for the reply.
            if (!m_withStatus) {
                // Errors of earlier lines wait in the queue too: the fetch's own is the newest.
                const ErrorQueueContents queue = ReadWholeErrorQueue(m_s);
                if (!queue.Ok() || queue.newest) {
                    judged.outcome =
                        queue.Ok() ? NewestErrorFor(queue, m_line) : static_cast<Outcome>(queue);
                    return judged;
                }
            }
            m_s.Scpi().LoseStep();
            judged.outcome = Explained(
                Cause::NoReadings,
                m_withStatus
                    ? "FETC? gave no readings, and the instrument reported no error with it."
                    : "FETC? gave no readings: perhaps no scan has run since the last INIT "
                      "or *RST.");
            return judged;
        }
        judged.copy = Copy::Damaged;
        if (judged.parsed.garbage) {
            // The readings before the bad field are kept and counted.
            judged.outcome = Explained(
                Cause::GarbledAnswer,
                "Reading " + FormatInt(static_cast<std::int64_t>(judged.parsed.badField) + 1) +
                    " of the reply to FETC? is " + Quoted(judged.parsed.badText, 24) +
                    ", not a number; " +
                    FormatInt(static_cast<std::int64_t>(judged.parsed.stored)) +
                    " readings stored. Reply: " + Quoted(judged.field, 32) + ".");
            return judged;
        }
        if (m_expected && got != *m_expected) {
            // Part of a reply cut short by a stray line end, or readings run together or
            // doubled: not the scan's.
            judged.outcome = Explained(
                got < *m_expected ? Cause::FewerReadings : Cause::MoreReadings,
                "FETC? gave " + FormatInt(got) + " readings, " +
                    (got < *m_expected ? "fewer" : "more") + " than the " + FormatInt(*m_expected) +
                    " the scan takes (trigger count x sample count); " +
                    FormatInt(static_cast<std::int64_t>(judged.parsed.stored)) + " stored.");
            return judged;
        }
        const std::optional<std::string> form = CommonReadingForm(judged.field);
        std::optional<std::string>& learned = m_s.LearnedReadingForm();
        if (!form || (learned && !learned->empty() && *learned != *form)) {
            if (learned && learned->empty()) {
                judged.copy = Copy::Whole; // this instrument's forms vary: nothing to hold to
                return judged;
            }
            judged.outcome.detail = form ? "a form other than " + Quoted(*learned, 24)
                                         : std::string("readings in different forms");
            return judged;
        }
        if (!learned) {
            learned = *form;
        }
        judged.copy = Copy::Whole;
        return judged;
    }

    Session& m_s;
    std::span<double> m_readings;
    ViInt32* m_actualPoints;
    bool m_withStatus;
    std::string m_line;
    std::optional<std::int64_t> m_expected;
};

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
        Outcome outcome = Fetcher(s, readings, actualPoints).Run(maximumTimeMs);
        // A fetch the instrument refused, on a line in step, changed no setting: the cache
        // still holds, and with it the next fetch's idea of how long the scan takes.
        const bool refusedInStep =
            outcome.status == IVI_ERROR_INSTRUMENT_STATUS && s.Scpi().InStep();
        return outcome.status < 0 && !refusedInStep ? s.DropCacheOnFailure(std::move(outcome))
                                                    : outcome;
    });
}
