// One open session: its options, its link to the instrument, the state cache and the detail of
// its last failure. Operations hold Mutex() while they use it.
#pragma once

#include "Command.h"
#include "Options.h"
#include "ReplyParser.h"
#include "ScpiClient.h"
#include "SettingCache.h"

#include <QV5318.h>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace qv5318 {

// The instrument's own words: its error number and text, and the line they are for.
std::string InstrumentErrorText(const InstrumentError& error, std::string_view line);

class Session {
public:
    // `transport` is never null: the serial line, or the simulated instrument of Simulate=1.
    Session(const Options& options, std::unique_ptr<Transport> transport);

    std::mutex& Mutex() { return m_mutex; }
    bool IsClosed() const { return m_closed; }
    // Releases the link (with Mutex held); later operations report an invalid session.
    void Close();
    // Wakes an operation waiting on the link so Close need not wait for it. Any thread.
    void Interrupt();

    const Options& GetOptions() const { return m_options; }
    // Valid until Close.
    ScpiClient& Scpi() { return *m_scpi; }

    // Sends, in one line, the commands whose values the cache does not already hold, with the
    // status query appended when QueryInstrStatus is on; nothing at all when every one is held.
    Outcome Apply(std::span<const Command> commands, const ChannelSet& channels);
    // Turns the *ESR? field of a reply to `line` into a status: an error bit set reads the
    // instrument's oldest error from its queue (SYST:ERR?, with *CLS so that further errors of
    // the same line are not blamed on the next call).
    Outcome CheckEventStatus(std::string_view field, std::string_view line);
    // The instrument's error for `line` from its error queue, which it then clears. `flagged`:
    // why the driver asks (the event status bits, or a missing reply field).
    Outcome ReadInstrumentError(std::string_view line, std::string_view flagged);
    // The oldest entry of the instrument's error queue (SYST:ERR?;*CLS); `error` is empty when
    // the reply was not an error entry (the step is then lost).
    struct QueuedError : Outcome {
        std::optional<InstrumentError> error;
        std::string reply;
    };
    QueuedError TakeInstrumentError();
    // An error the instrument reported (in its queue, or in place of a reply field) for `line`;
    // *CLS clears whatever else the line queued.
    Outcome ReportInstrumentError(int code, std::string_view text, std::string_view line);
    // Returns `outcome`; when it is a failure, first empties the cache: after a failure of the
    // link or the instrument, or a loss of step, what the cache holds may no longer be true.
    // Every failing path of an operation that did I/O returns through here.
    Outcome DropCacheOnFailure(Outcome outcome);

    SettingCache& Cache() { return m_cache; }

    // What the instrument confirmed it holds (a proven reply with no error, or the driver's own
    // confirmed reset), kept across faults: a failure forgets only what its own line set, since
    // that line may or may not have been carried out. The scan's shape (trigger count, sample
    // count, scan list), its timing and the channels' thermocouple types come from here.
    SettingCache& Known() { return m_known; }

    // The last QV5318_Initiate: when its INIT went out, and its failure if it failed (then no
    // fetch may take the instrument's readings, which may be an earlier scan's). `afterReset`:
    // the session reset the instrument and no INIT has gone out since, so it holds no readings.
    struct ScanStart {
        std::optional<Clock::time_point> at;
        std::optional<Outcome> failure;
        bool afterReset = false;
    };
    ScanStart& LastScanStart() { return m_scanStart; }
    // Whether the instrument failed to answer the query for the scan settings the driver does
    // not know (a header it does not have): it is not asked again in this session.
    bool& ScanSettingsUnanswered() { return m_scanSettingsUnanswered; }

    // The detail of the last failure on this session, kept apart from Mutex so a message can be
    // asked for while another thread waits on the instrument. RecordFailure may run without
    // Mutex (a failed QV5318_ChannelList): it traces the failure under its own lock, which Close
    // also takes to release the link.
    void RecordFailure(ViStatus status, const std::string& detail);
    std::optional<std::string> FailureDetail(ViStatus status) const;
    bool HasFailure() const;

private:
    std::mutex m_mutex;
    bool m_closed = false;
    Options m_options;
    std::unique_ptr<ScpiClient> m_scpi;
    SettingCache m_cache;
    SettingCache m_known;
    ScanStart m_scanStart;
    bool m_scanSettingsUnanswered = false;

    mutable std::mutex m_failureMutex;
    ViStatus m_failureStatus = VI_SUCCESS;
    std::string m_failureDetail;
};

} // namespace qv5318
