// Fetching a scan's readings: how long to wait, two agreeing copies, each copy judged.
#include "ReadingsFetch.h"

#include "DetailText.h"
#include "ErrorQueueReading.h"
#include "IoTrace.h"
#include "Messages.h"
#include "NumberText.h"
#include "OperationSupport.h"
#include "PortMemory.h"
#include "ReadingRange.h"
#include "RefusedLine.h"
#include "ReplyParser.h"
#include "ScanDuration.h"
#include "ScanSettingsQuery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qv5318 {
namespace {

// Copies of the readings the fetch takes at most before it gives up on a line that damages
// them: the instrument keeps a scan's readings until the next INIT, so FETC? may ask again. Two
// copies that agree are taken; with one damaged copy among them the third or fourth agrees.
constexpr int kFetchCopies = 4;
// The longest reading the driver expects in a reply, with its comma, in any SCPI number form it
// reads (NR3 with 17 digits and a three-digit exponent, and blanks), and what the status and
// proof fields add: a reply longer than that for the scan's readings is no reply to FETC?.
constexpr std::size_t kLongestReadingBytes = 32;
constexpr std::size_t kReplyOverheadBytes = 64;
// A scan may take this much longer than the documented timing says before the fetch takes the
// instrument for dead (besides the reply timeout the exchange adds): another instrument's
// settling, a busy host.
constexpr double kScanMargin = 1.25;
// A scan takes at least this share of its documented time (the integration times are physical;
// the rest is the host's and the instrument's timers): a fetch with no time to wait need not ask
// before then.
constexpr double kScanFloor = 0.9;

std::optional<std::int64_t> ReadingsOf(const SettingCache& settings) {
    const std::int64_t t = ParseInt(settings.Value("TRIG:COUN").value_or("")).value_or(-1);
    const std::int64_t n = ParseInt(settings.Value("SAMP:COUN").value_or("")).value_or(-1);
    if (t < 0 || n < 0) {
        return std::nullopt;
    }
    return t * n;
}

// How many readings the scan the instrument was last set up for gives, when it confirmed the
// counts: trigger count x sample count. The instrument refuses an INIT for more than its memory
// holds, so a fetch then gives an earlier scan's readings, if any, and must fail; the simulated
// instrument instead fills its memory, and that is its scan.
std::optional<std::int64_t> ExpectedReadings(Session& s) {
    const std::optional<std::int64_t> readings = ReadingsOf(s.Known());
    if (!readings) {
        return std::nullopt;
    }
    return s.GetOptions().simulate ? std::min(*readings, static_cast<std::int64_t>(kReadingMemory))
                                   : *readings;
}

// Asks the instrument for the scan's counts (a fault during Setup Scan left the line that set them
// unconfirmed, or no status confirms settings), so that no reply's length is trusted unchecked.
// Asked once the readings have come: the scan has ended, and the instrument answers at once.
Outcome AskScanShape(Session& s) {
    constexpr std::string_view kLine = "TRIG:COUN?;:SAMP:COUN?";
    QueryReply got = s.Scpi().Query(kLine);
    if (!got.Ok()) {
        return std::move(static_cast<Outcome&>(got));
    }
    const std::vector<std::string_view> fields = SplitResponseFields(got.reply);
    for (std::size_t i = 0; i < 2 && fields.size() == 2; ++i) {
        const std::optional<double> value = ParseReal(fields[i]);
        if (!value || *value < 0 || *value > 1e9 || *value != std::floor(*value)) {
            break;
        }
        const Command count{.header = i == 0 ? "TRIG:COUN" : "SAMP:COUN",
                            .value = FormatInt(static_cast<std::int64_t>(*value))};
        s.Known().Record(count, ChannelSet{});
    }
    if (!ReadingsOf(s.Known())) {
        s.Scpi().LoseStep();
        return Explained(Cause::GarbledAnswer,
                         "The instrument's trigger and sample counts, which say how many readings "
                         "the scan gives, could not be read: " +
                             Quoted(kLine) + " was answered " + Quoted(got.reply, 40) + ".");
    }
    return Outcome{};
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

Outcome NoScanSinceReset() {
    return Explained(Cause::NoReadings,
                     "No scan was started since this session reset the instrument "
                     "(QV5318_InitWithOptions), so it holds no readings; nothing was sent. Call "
                     "QV5318_Initiate first.");
}

Outcome ScanOverdue(Session& s, int waitedMs, double scanSeconds) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", scanSeconds);
    return Explained(Cause::NoAnswer,
                     "No readings came from " + ShortenedInTheMiddle(s.Scpi().Link().Name()) +
                         ", though the scan it was set up for takes about " + seconds +
                         " s: the instrument may have stopped mid-scan. (The fetch waited " +
                         FormatInt(waitedMs) + " ms.)");
}

int MsSince(Clock::time_point from) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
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
          m_line(m_withStatus ? "FETC?;*ESR?" : "FETC?") {}

    Outcome Run(ViInt32 maximumTimeMs) {
        const Session::ScanStart& start = m_s.LastScanStart();
        if (start.failure) {
            return StaleScan(*start.failure);
        }
        if (start.afterReset && !m_s.GetOptions().simulate) {
            return NoScanSinceReset();
        }
        m_expected = ExpectedReadings(m_s);
        const auto began = Clock::now();
        ScanTiming timing = TimingOf(start, maximumTimeMs);
        if (maximumTimeMs == 0 && timing.earliestEnd && Clock::now() < *timing.earliestEnd &&
            !m_s.Scpi().AwaitingReply() && !m_s.GetOptions().simulate) {
            // No time to wait, and the scan cannot have ended: nothing to ask yet (the simulated
            // instrument of Simulate=1 scans at once).
            return Explained(Cause::ScanNotFinished,
                             "The scan started " + FormatInt(MsSince(*start.at)) +
                                 " ms ago takes at least " +
                                 FormatInt(static_cast<std::int64_t>(
                                     std::floor(*timing.scanSeconds * kScanFloor * 1000.0))) +
                                 " ms, and the maximum time was 0 ms; nothing was sent.");
        }
        if (m_expected && *m_expected >= 0 &&
            *m_expected < static_cast<std::int64_t>(kMaxReplyBytes / kLongestReadingBytes)) {
            timing.limits.replyBytes =
                static_cast<std::size_t>(*m_expected) * kLongestReadingBytes + kReplyOverheadBytes;
        }
        Judged judged;
        if (std::optional<Outcome> failed = FetchAgreed(timing, maximumTimeMs, began, judged)) {
            return std::move(*failed);
        }
        return Store(judged);
    }

private:
    // What the fetch waits for, and how long the scan takes when that is known.
    struct ScanTiming {
        AwaitLimits limits;
        std::optional<double> scanSeconds;
        std::optional<Clock::time_point> earliestEnd; // the scan cannot have ended before
    };

    ScanTiming TimingOf(const Session::ScanStart& start, ViInt32 maximumTimeMs) {
        ScanTiming timing;
        timing.limits.maximumTimeMs = maximumTimeMs;
        // How long to wait is no check of what comes: without the status query, the settings
        // the driver wrote without an error will do.
        timing.scanSeconds = ExpectedScanSeconds(m_s.Known());
        if (!timing.scanSeconds) {
            timing.scanSeconds = ExpectedScanSeconds(m_s.Cache());
        }
        // The instrument starts the scan once INIT has reached it, which on a slow instrument
        // (an answer time learned on this port) is that much after it went out.
        const auto latency =
            std::chrono::milliseconds(PortMemory::Instance().LatencyMs(m_s.Scpi().Link().Name()));
        if (timing.scanSeconds && start.at) {
            timing.limits.dueBy = *start.at + latency +
                                  std::chrono::milliseconds(static_cast<std::int64_t>(
                                      std::ceil(*timing.scanSeconds * kScanMargin * 1000.0)));
            timing.earliestEnd =
                *start.at + std::chrono::milliseconds(static_cast<std::int64_t>(
                                std::floor(*timing.scanSeconds * kScanFloor * 1000.0)));
        }
        return timing;
    }

    // Fetches copies of the readings until two agree; `judged` is the last copy. The failure,
    // or nothing when two agreed.
    std::optional<Outcome> FetchAgreed(ScanTiming& timing, ViInt32 maximumTimeMs,
                                       Clock::time_point began, Judged& judged) {
        std::vector<std::string> copies; // readings fields that passed every other check
        bool agreed = false;
        for (int copy = 0; copy < kFetchCopies && !agreed; ++copy) {
            AwaitedReply got = AwaitRefusable(m_s, m_line, timing.limits);
            if (!got.Ok()) {
                return Failed(std::move(got), maximumTimeMs, timing.scanSeconds, began);
            }
            judged = Judge(got.reply);
            if (judged.copy == Copy::Failed) {
                return judged.outcome;
            }
            if (judged.copy == Copy::Whole) {
                agreed = std::find(copies.begin(), copies.end(), judged.field) != copies.end();
                copies.push_back(judged.field);
                if (!agreed && copies.size() == 1) {
                    TraceEvent(m_s.Scpi().Link(), "readings: a second copy to compare");
                }
            } else {
                TraceEvent(m_s.Scpi().Link(),
                           "readings damaged (" + judged.outcome.detail + "): fetched again");
            }
            // The scan has ended: a copy comes as any reply does.
            timing.limits.maximumTimeMs = m_s.Scpi().ReplyTimeoutMs();
            timing.limits.dueBy.reset();
        }
        if (agreed) {
            return std::nullopt;
        }
        m_s.Scpi().LoseStep();
        if (judged.copy == Copy::Damaged && judged.outcome.status != VI_SUCCESS) {
            return judged.outcome;
        }
        return Explained(Cause::GarbledAnswer,
                         "No two of " + FormatInt(kFetchCopies) +
                             " copies of the readings from FETC? agreed, so none is "
                             "taken. Last reply: " +
                             Quoted(judged.field, 40) + ".");
    }

    // The agreed copy into the caller's array, once its count is known to be the scan's.
    Outcome Store(const Judged& judged) {
        if (!m_expected && !m_s.GetOptions().simulate) {
            if (Outcome asked = AskScanShape(m_s); !asked.Ok()) {
                return asked;
            }
            m_expected = ExpectedReadings(m_s);
            if (const std::optional<Outcome> wrong = WrongCount(judged)) {
                return *wrong;
            }
        }
        const bool impossible = MarkImpossible(judged.parsed.stored);
        std::copy_n(m_copy.begin(), judged.parsed.stored, m_readings.begin());
        *m_actualPoints = static_cast<ViInt32>(judged.parsed.stored);
        if (impossible || judged.parsed.overRange) {
            return Explained(Cause::OverRange, "Such a reading is stored as NaN (not a number).");
        }
        return Outcome{};
    }

    // Readings no thermocouple of the channel's type can give, in both copies alike: stored as
    // over range, never as a reading.
    bool MarkImpossible(std::size_t stored) {
        const std::vector<int> channels = ScanChannels(m_s.Known());
        if (channels.empty()) {
            return false;
        }
        bool marked = false;
        for (std::size_t i = 0; i < stored; ++i) {
            const std::optional<ReadingRange> range =
                PossibleReadings(m_s.Known(), channels[i % channels.size()]);
            if (range && !std::isnan(m_copy[i]) && !range->Holds(m_copy[i])) {
                TraceEvent(m_s.Scpi().Link(), "reading " +
                                                  FormatInt(static_cast<std::int64_t>(i) + 1) +
                                                  " outside its thermocouple's range: over range");
                m_copy[i] = std::numeric_limits<double>::quiet_NaN();
                marked = true;
            }
        }
        return marked;
    }

    Outcome Failed(AwaitedReply got, ViInt32 maximumTimeMs, std::optional<double> scanSeconds,
                   Clock::time_point began) {
        // Unanswered: nothing of the reply came (a check since may have put the line in step).
        if (got.status == VI_ERROR_TMO && (m_s.Scpi().AwaitingReply() || got.unanswered)) {
            if (got.end == AwaitEnd::Overdue && scanSeconds) {
                return ScanOverdue(m_s, MsSince(began), *scanSeconds);
            }
            // The scan is still running; its readings stay owed to the next fetch.
            return Explained(
                Cause::ScanNotFinished,
                "No readings came from " + ShortenedInTheMiddle(m_s.Scpi().Link().Name()) +
                    " within the maximum time of " + FormatInt(maximumTimeMs) + " ms.");
        }
        return std::move(static_cast<Outcome&>(got));
    }

    // Stores the readings of `reply` and says whether they can be a whole copy of the scan's.
    Judged Judge(std::string_view reply) {
        Judged judged;
        const std::vector<std::string_view> fields = SplitResponseFields(reply);
        if (std::optional<Outcome> wrong = WrongShape(reply, fields)) {
            judged.outcome = std::move(*wrong);
            return judged;
        }
        const std::size_t dataFields = fields.size() - (m_withStatus ? 1 : 0);
        judged.field = dataFields == 1 ? std::string(fields[0]) : std::string();
        if (const std::optional<InstrumentError> error = ParseErrorField(judged.field)) {
            // The instrument's own error in place of the readings.
            judged.outcome = m_s.ReportInstrumentError(error->code, error->text, m_line);
            return judged;
        }
        // Into a copy of its own: the caller's array gets only readings that are returned.
        m_copy.assign(m_readings.size(), 0.0);
        judged.parsed = ParseReadings(judged.field, m_copy);
        if (m_withStatus) {
            Outcome status = m_s.CheckEventStatus(fields.back(), m_line);
            if (!status.Ok()) {
                judged.outcome = std::move(status);
                return judged;
            }
        }
        if (CountFields(judged.field) == 0) {
            judged.outcome = NoReadings();
            return judged;
        }
        judged.copy = Copy::Damaged;
        if (judged.parsed.garbage) {
            // Fetched again; should every copy be so, none of its readings counts.
            judged.outcome = NotANumber(judged);
            return judged;
        }
        if (std::optional<Outcome> wrong = WrongCount(judged)) {
            judged.outcome = std::move(*wrong);
            return judged;
        }
        judged.copy = Copy::Whole;
        return judged;
    }

    // A reply of more fields than the line asks for, or the status alone: out of step.
    std::optional<Outcome> WrongShape(std::string_view reply,
                                      const std::vector<std::string_view>& fields) {
        if (fields.size() > (m_withStatus ? 2u : 1u) ||
            (m_withStatus && fields.size() < 2 && TrimBlanks(fields[0]).empty())) {
            m_s.Scpi().LoseStep();
            return Explained(Cause::GarbledAnswer,
                             "The reply to " + Quoted(m_line) + " was " + Quoted(reply, 60) + ".");
        }
        return std::nullopt;
    }

    // No readings: the instrument's error queue says why; with the status query on it said
    // nothing, and a stray empty line may have stood in for the reply.
    Outcome NoReadings() {
        if (!m_withStatus) {
            // Errors of earlier lines wait in the queue too: the fetch's own is the newest.
            const ErrorQueueContents queue = ReadWholeErrorQueue(m_s);
            if (!queue.Ok() || queue.newest) {
                return queue.Ok() ? NewestErrorFor(queue, m_line) : static_cast<Outcome>(queue);
            }
        }
        m_s.Scpi().LoseStep();
        return Explained(
            Cause::NoReadings,
            m_withStatus ? "FETC? gave no readings, and the instrument reported no error with it."
                         : "FETC? gave no readings: perhaps no scan has run since the last INIT "
                           "or *RST.");
    }

    static Outcome NotANumber(const Judged& judged) {
        return Explained(
            Cause::GarbledAnswer,
            "Reading " + FormatInt(static_cast<std::int64_t>(judged.parsed.badField) + 1) +
                " of the reply to FETC? is " + Quoted(judged.parsed.badText, 24) +
                ", not a number; " + FormatInt(static_cast<std::int64_t>(judged.parsed.stored)) +
                " readings stored. Reply: " + Quoted(judged.field, 32) + ".");
    }

    // A copy of another count than the scan takes: part of a reply cut short by a stray line
    // end, readings run together or doubled, or an instrument that gives another count than its
    // scan takes. Not the scan's.
    std::optional<Outcome> WrongCount(const Judged& judged) const {
        const std::int64_t got = CountFields(judged.field);
        if (!m_expected || got == *m_expected) {
            return std::nullopt;
        }
        // Part of a reply cut short by a stray line end, or readings run together or doubled:
        // not the scan's.
        return Explained(
            got < *m_expected ? Cause::FewerReadings : Cause::MoreReadings,
            "FETC? gave " + FormatInt(got) + " readings, " +
                (got < *m_expected ? "fewer" : "more") + " than the " + FormatInt(*m_expected) +
                " the scan takes (trigger count x sample count); " +
                FormatInt(static_cast<std::int64_t>(judged.parsed.stored)) + " stored.");
    }

    Session& m_s;
    std::span<double> m_readings;
    std::vector<double> m_copy; // the readings of the copy being judged
    ViInt32* m_actualPoints;
    bool m_withStatus;
    std::string m_line;
    std::optional<std::int64_t> m_expected;
};

} // namespace

Outcome FetchReadings(Session& s, std::span<double> readings, ViInt32* actualPoints,
                      ViInt32 maximumTimeMs) {
    return Fetcher(s, readings, actualPoints).Run(maximumTimeMs);
}

} // namespace qv5318
