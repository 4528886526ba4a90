/*
 * Plays a user of the driver against the faulty line and reports how the driver held up. Each
 * cycle arms a fault if none is armed, opens a session when one is needed, then runs Setup Scan
 * and Start Scan; afterwards the faults stop, the old session is tried again and a fresh one must
 * complete a whole cycle. Every recorded driver call goes through NewCall, which tells the relay
 * its id, and Finish, which judges it against the ground truth and adds it to the report. The
 * session, the lost flag and the list of failures carry state from call to call.
 */
#include "SoakLine.h"

#include "ScanControl.h"
#include "ScanSequence.h"
#include "ScanSettings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <tuple>

namespace fault_relay {
namespace {

using std::chrono::milliseconds;

constexpr ViInt32 kCapacity = CScanControl::kReadingCapacity;
constexpr ViInt32 kReadingsPerScan = 10; // Pyrova's scan: one trigger, ten samples
// Fills the fetch buffer beforehand, so a slot past the reported count that holds anything else
// shows that the driver wrote there.
constexpr ViReal64 kUntouched = -12345.0;
constexpr milliseconds kSettleLimit{60'000};
// The driver's reply timeout adds the wire time of the line and of a 256-character reply: at
// 115200 baud about 25 ms.
constexpr milliseconds kWireAllowance{30};
// A fetch reply must begin within the maximum time plus this (docs/driver.md).
constexpr milliseconds kFetchGrace{250};
// What two busy cores may add to any call: scheduling, not waiting.
constexpr milliseconds kBusyCores{2000};
constexpr std::size_t kLogEntriesShown = 80;

milliseconds Since(Clock::time_point begin, Clock::time_point end) {
    return std::chrono::duration_cast<milliseconds>(end - begin);
}

std::string ErrorMessage(ViSession session, ViStatus status) {
    std::array<ViChar, QV5318_ERROR_MESSAGE_SIZE> text{};
    QV5318_error_message(session, status, text.data());
    return text.data();
}

// Keeps references to the relay, the options and the report, so all three must outlive it. A
// session still open at the end is closed by the destructor without a call record, and so does not
// appear in the counts.
class SoakUser {
public:
    SoakUser(FaultRelay& relay, const SoakOptions& options, LineReport& report)
        : m_relay(relay), m_options(options), m_report(report), m_random(options.seed),
          m_timeout(options.replyTimeout), m_fetchMaxTimeMs(options.fetchMaxTimeMs) {
        // The soak's timeout goes to the driver here, in milliseconds: 300 ms appends
        // ",DriverSetup=Timeout=300". The string is built once, so later changes to m_timeout do
        // not alter it.
        m_soakOptionString = std::string(scan_settings::kOptionString) +
                             ",DriverSetup=Timeout=" + std::to_string(m_timeout.count());
    }

    ~SoakUser() {
        if (m_session != VI_NULL) {
            QV5318_close(m_session);
        }
    }

    void Run() {
        for (m_cycle = 1; m_cycle <= m_options.cycles; ++m_cycle) {
            // A fault still armed from an earlier cycle is left in place, which keeps it to one at
            // a time. Below needs a range above zero, so options.faults must not be empty.
            if (!m_relay.Armed()) {
                const FaultKind kind = m_options.faults[m_random.Below(m_options.faults.size())];
                m_relay.Arm(kind, m_options.hitChance);
            }
            // Chance draws a number only if the first two tests are false. The sequence of draws
            // therefore depends on how the calls went, not on the seed alone.
            if (m_session == VI_NULL || m_lost || m_random.Chance(m_options.reinitChance)) {
                Initialize(m_soakOptionString);
            }
            // After a failed open the presses are skipped, and the next cycle tries to open again.
            if (m_session != VI_NULL) {
                SetupScan();
                StartScan();
            }
        }
        m_report.cycles = m_options.cycles;
        // Faults are turned off before the wait, so that what follows runs on a line that is meant
        // to be quiet. A line that does not settle is reported under harness, not as a failure of
        // the driver, and the run goes on.
        m_relay.Disarm();
        if (!m_relay.WaitUntilSettled(kSettleLimit)) {
            m_report.harness.push_back("the line had not settled " +
                                       std::to_string(kSettleLimit.count() / 1000) +
                                       " s after the last fault:\n" + Log(0));
        }

        // The faulted session, if it is not lost: whether it works again by itself.
        if (m_session == VI_NULL) {
            m_report.oldSession = "was not open (its last Initialize Device failed)";
        } else if (m_lost) {
            m_report.oldSession = "was lost to a hang-up";
        } else {
            // The first round may still fail on what the faults left behind. The failures are
            // cleared before each round, so the message after the loop names the first failure of
            // round two.
            for (int round = 1; round <= 2 && m_report.oldSession.empty(); ++round) {
                m_failures.clear();
                SetupScan();
                StartScan();
                if (m_failures.empty()) {
                    m_report.oldSession =
                        round == 1 ? "worked again at once" : "worked again from its second round";
                }
            }
            if (m_report.oldSession.empty()) {
                m_report.oldSession = "still failed in its second round: " + m_failures.front();
            }
        }

        // The next Initialize Device, Setup Scan and Start Scan, as the dialog makes them.
        m_timeout = milliseconds(2000);
        // From here m_timeout serves only to compute the bounds, as the driver gets its settings
        // from kOptionString. m_fetchMaxTimeMs sets the bound and is passed to the fetch as well.
        m_fetchMaxTimeMs = scan_settings::kFetchMaxTimeMs;
        m_failures.clear();
        m_final = true;
        // Wrong successes from the faulted cycles stay in the report; only those added after this
        // point count against the final cycle.
        const std::size_t wrongBefore = m_report.wrong.size();
        // This also closes the old session, if one is open, and a status other than VI_SUCCESS
        // from that close counts as a failure of the final cycle.
        Initialize(scan_settings::kOptionString);
        if (m_session != VI_NULL) {
            SetupScan();
            StartScan();
        }
        m_report.finalCycleSucceeded = m_failures.empty() && m_session != VI_NULL &&
                                       m_lastFetchCount == kReadingsPerScan &&
                                       m_report.wrong.size() == wrongBefore;
        m_report.finalCycle =
            m_failures.empty() ? "every call succeeded" : "failed calls:\n" + Joined(m_failures);
        if (m_failures.empty() && m_lastFetchCount != kReadingsPerScan) {
            m_report.finalCycle = "the fetch returned " + std::to_string(m_lastFetchCount) +
                                  " readings, not " + std::to_string(kReadingsPerScan);
        }
        m_relay.WithTruth([&](const GroundTruth& truth) {
            // The faults are counted once, here at the end, from the truth; the calls under each
            // fault were already counted one by one in Finish.
            for (const AppliedFault& fault : truth.faults) {
                ++m_report.perFault[std::string(FaultName(fault.kind))].applied;
            }
            for (const std::string& line : truth.unexplained) {
                m_report.harness.push_back("the instrument sent a line the relay cannot pair "
                                           "with a line it sent: \"" +
                                           line + "\"");
            }
            return 0;
        });
    }

private:
    static std::string Joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) {
            text += "  " + line + "\n";
        }
        return text;
    }

    std::string Log(std::size_t from) const {
        const std::size_t size = m_relay.LogSize();
        // The size is compared before subtracting, since an unsigned difference would wrap on a
        // short log. With 200 entries, from 50 starts at 120 and from 150 starts at 150.
        return m_relay.LogFrom(
            std::max(from, size > kLogEntriesShown ? size - kLogEntriesShown : std::size_t{0}));
    }

    // Marks where the log stands, so that a report on any call of this press shows the log from
    // the start of the press, up to the entry limit.
    void BeginPress() { m_pressLog = m_relay.LogSize(); }

    CallRecord NewCall(const std::string& name) {
        CallRecord call;
        call.id = ++m_lastCall;
        call.name = name;
        call.bound = CallBound(name, m_timeout, m_fetchMaxTimeMs);
        // The relay must know the new id before the driver writes anything, or the call's lines
        // would be booked under the call before it. The clock starts afterwards, so telling the
        // relay is not counted as driver time.
        m_relay.BeginCall(call.id);
        call.begin = Clock::now();
        return call;
    }

    // Needs status, end and, for a fetch, the readings filled in first. The session is used just
    // to look up the error text, and is VI_NULL for open and close, where no usable session is at
    // hand.
    void Finish(const CallRecord& call, ViSession session) {
        const Judgement judgement =
            m_relay.WithTruth([&](const GroundTruth& truth) { return JudgeCall(truth, call); });
        // The fault the call's outcome is counted under: the last one planted before it ended.
        const auto [fault, faultIndex, faultDetail] = m_relay.WithTruth(
            [&](const GroundTruth& truth) -> std::tuple<std::string, std::size_t, std::string> {
                // The vector's size stands for "none found". A fault planted after the call ended
                // is passed over, so it does not get the blame. The strings are copied out, so
                // nothing refers to the truth once WithTruth returns.
                std::size_t last = truth.faults.size();
                for (std::size_t i = 0; i < truth.faults.size(); ++i) {
                    if (truth.faults[i].at <= call.end) {
                        last = i;
                    }
                }
                if (last == truth.faults.size()) {
                    return {"no fault yet", last, ""};
                }
                return {std::string(FaultName(truth.faults[last].kind)), last,
                        truth.faults[last].detail};
            });
        const milliseconds took = Since(call.begin, call.end);
        ++m_report.calls;
        ++m_report.perStatus[StatusName(call.status)];
        // Cuts the name at its first space, so "setup step 1" and "setup step 4" share the entry
        // "setup"; a name without a space is used whole.
        auto& longest = m_report.longest[call.name.substr(0, call.name.find(' '))];
        // With >= even a call of 0 ms replaces a fresh entry of zeros, and so records its bound.
        if (took.count() >= longest.first) {
            longest = {took.count(), call.bound.count()};
        }
        OutcomeCounts& counts = m_report.perFault[fault];
        ++counts.calls;
        ++(call.status >= VI_SUCCESS ? counts.succeeded : counts.failed);
        // Any call can report the loss; Run then opens a new session in the next cycle, or skips
        // the old-session trial if the cycles are over.
        if (call.status == VI_ERROR_CONN_LOST) {
            m_lost = true;
        }
        const std::string where =
            "seed " + std::to_string(m_options.seed) + ", " + m_options.resource + ", cycle " +
            (m_final ? std::string("after the faults") : std::to_string(m_cycle)) + ", call " +
            std::to_string(call.id) + " (" + call.name + "): " + StatusName(call.status) +
            " after " + std::to_string(took.count()) + " ms";
        std::string message;
        if (call.status != VI_SUCCESS) {
            message = ErrorMessage(session, call.status);
        }
        const std::string lastFault =
            " [last fault: " + fault + (faultDetail.empty() ? "" : ": " + faultDetail) + "]";
        if (judgement.verdict == Verdict::Wrong) {
            ++counts.wrong;
            // The set holds fault indexes, not kinds: one fault behind three wrong calls adds 3 to
            // wrong but 1 to faultsWithWrong.
            if (m_faultsWithWrong.insert(faultIndex).second) {
                ++counts.faultsWithWrong;
            }
            m_report.wrong.push_back(
                {where + ": " + judgement.reason + lastFault, Log(m_pressLog)});
        } else if (judgement.verdict == Verdict::Undetectable) {
            ++counts.undetectable;
            m_report.undetectable.push_back(where + ": " + judgement.reason + lastFault);
        }
        if (took > call.bound) {
            ++counts.overBound;
            m_report.overBound.push_back({where + ", over its bound of " +
                                              std::to_string(call.bound.count()) + " ms" +
                                              lastFault + ": " + message,
                                          Log(m_pressLog)});
        }
        // Warnings are listed too, so an over-range fetch, though counted as succeeded above,
        // keeps a round from passing as free of failures.
        if (call.status != VI_SUCCESS) {
            m_failures.push_back(call.name + ": " + StatusName(call.status) + " " + message);
        }
    }

    void Initialize(const std::string& optionString) {
        BeginPress();
        m_lost = false;
        if (m_session != VI_NULL) {
            CallRecord close = NewCall("close");
            close.status = QV5318_close(m_session);
            close.end = Clock::now();
            Finish(close, VI_NULL);
            // The handle is dropped whatever the close returned, so it is never used or closed
            // again.
            m_session = VI_NULL;
        }
        ViSession opened = VI_NULL;
        CallRecord open = NewCall("open");
        open.status = QV5318_InitWithOptions(m_options.resource.c_str(), scan_settings::kIdQuery,
                                             scan_settings::kReset, optionString.c_str(), &opened);
        open.end = Clock::now();
        m_session = open.status >= VI_SUCCESS ? opened : VI_NULL;
        Finish(open, VI_NULL);
    }

    void SetupScan() {
        BeginPress();
        // The record for step 1 has to exist before ConfigureScan runs, because the callback comes
        // after a step is done. It finishes the current record and opens the next: the callback
        // for step 2 ends "setup step 2" and starts "setup step 3". After the last step no record
        // is opened, so no id is spent on a call that does not happen.
        CallRecord call = NewCall("setup step 1");
        scan_sequence::ConfigureScan(m_session, [&](int step, ViStatus status) {
            call.end = Clock::now();
            call.status = status;
            Finish(call, m_session);
            if (step < scan_sequence::kSetupSteps) {
                call = NewCall("setup step " + std::to_string(step + 1));
            }
        });
    }

    void StartScan() {
        BeginPress();
        CallRecord initiate = NewCall("initiate");
        initiate.status = QV5318_Initiate(m_session);
        initiate.end = Clock::now();
        Finish(initiate, m_session);

        // The fetch is made even if Initiate failed, which tests whether the driver then passes
        // off old readings as new. pressBegin takes Initiate's id, so a scan started by either
        // call belongs to this press.
        CallRecord fetch = NewCall("fetch");
        fetch.fetch = true;
        fetch.pressBegin = initiate.id;
        std::vector<ViReal64> buffer(kCapacity, kUntouched);
        ViInt32 count = -1;
        fetch.status =
            QV5318_FetchMultiPoint(m_session, m_fetchMaxTimeMs, kCapacity, buffer.data(), &count);
        fetch.end = Clock::now();
        // The clamp keeps the iterators below inside the buffer whatever count the driver reports.
        // A count it changes, such as 1 more than the capacity or a -1 left untouched, is itself
        // reported as wrong, whatever the fetch's status.
        const ViInt32 stored = std::clamp<ViInt32>(count, 0, kCapacity);
        if (count != stored || !std::all_of(buffer.begin() + stored, buffer.end(),
                                            [](ViReal64 r) { return r == kUntouched; })) {
            m_report.wrong.push_back({"seed " + std::to_string(m_options.seed) +
                                          ": the fetch wrote past the " + std::to_string(count) +
                                          " readings it reported",
                                      Log(m_pressLog)});
        }
        fetch.readings.assign(buffer.begin(), buffer.begin() + stored);
        // A failed fetch resets this to -1, so the ten readings of an earlier scan cannot make the
        // final cycle look complete.
        m_lastFetchCount = fetch.status >= VI_SUCCESS ? count : -1;
        Finish(fetch, m_session);
    }

    FaultRelay& m_relay;
    const SoakOptions& m_options;
    LineReport& m_report;
    Random m_random;
    milliseconds m_timeout;
    ViInt32 m_fetchMaxTimeMs;
    std::string m_soakOptionString;
    ViSession m_session = VI_NULL;
    CallId m_lastCall = 0;
    int m_cycle = 0;
    bool m_lost = false;
    bool m_final = false;
    ViInt32 m_lastFetchCount = -1;
    std::size_t m_pressLog = 0;
    std::vector<std::string> m_failures;
    std::set<std::size_t> m_faultsWithWrong;
};

} // namespace

// Gives the longest time a call may take before it is reported. With a timeout of 2000 ms one
// reply is 2030 ms, so an open may take 7 * 2030 + 2000 = 16210 ms and a setup step 6060 ms. The
// names must match those given to NewCall; any other name gets the last bound.
milliseconds CallBound(const std::string& name, milliseconds timeout, ViInt32 fetchMaxTimeMs) {
    const milliseconds reply = timeout + kWireAllowance;
    if (name == "open") {
        // A marker exchange after an earlier session ended out of step, *IDN? (asked once more
        // after another marker when its answer does not fit), then the reset's *OPC? (likewise).
        return 7 * reply + kBusyCores;
    }
    if (name == "fetch") {
        return milliseconds(fetchMaxTimeMs) + kFetchGrace + 2 * reply + kBusyCores;
    }
    if (name == "close") {
        // No reply time is allowed here, so a close that waits for the instrument for long goes
        // over its bound.
        return kBusyCores;
    }
    // A configuration call or Initiate: a resynchronisation, then its own exchange.
    return 2 * reply + kBusyCores;
}

std::string StatusName(ViStatus status) {
    struct Named {
        ViStatus status;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {VI_SUCCESS, "VI_SUCCESS"},
        {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT"},
        {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND"},
        {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME"},
        {VI_ERROR_TMO, "VI_ERROR_TMO"},
        {VI_ERROR_IO, "VI_ERROR_IO"},
        {VI_ERROR_RSRC_BUSY, "VI_ERROR_RSRC_BUSY"},
        {VI_ERROR_CONN_LOST, "VI_ERROR_CONN_LOST"},
        {IVI_ERROR_INSTRUMENT_STATUS, "IVI_ERROR_INSTRUMENT_STATUS"},
        {IVI_ERROR_INVALID_VALUE, "IVI_ERROR_INVALID_VALUE"},
        {IVI_ERROR_UNEXPECTED_RESPONSE, "IVI_ERROR_UNEXPECTED_RESPONSE"},
        {IVI_ERROR_ID_QUERY_FAILED, "IVI_ERROR_ID_QUERY_FAILED"},
        {IVI_ERROR_RESET_FAILED, "IVI_ERROR_RESET_FAILED"},
        {IVIDMM_ERROR_MAX_TIME_EXCEEDED, "IVIDMM_ERROR_MAX_TIME_EXCEEDED"},
        {IVIDMM_WARN_OVER_RANGE, "IVIDMM_WARN_OVER_RANGE"},
        {QV5318_ERROR_INTERNAL, "QV5318_ERROR_INTERNAL"},
    };
    for (const Named& named : kNames) {
        if (named.status == status) {
            return named.name;
        }
    }
    char hex[16];
    // The cast prints a negative status as its 32-bit pattern, so -1 becomes 0xFFFFFFFF. That
    // takes 10 characters and the terminator, well within the buffer.
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
    return hex;
}

LineReport RunSoakLine(FaultRelay& relay, const SoakOptions& options) {
    LineReport report;
    report.seed = options.seed;
    report.resource = options.resource;
    // Declared after the report, so it is destroyed first and its reference to the report stays
    // valid throughout.
    SoakUser user(relay, options, report);
    user.Run();
    return report;
}

} // namespace fault_relay
