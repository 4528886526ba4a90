// A stand-in for the driver library that records every call and returns scripted results.
// It implements QV5318.h, so code under test calls it exactly as it calls the real library.
#pragma once

#include "QV5318.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace recording_driver {

struct NullText {
    bool operator==(const NullText&) const = default;
};

// One argument as the driver saw it: a null text, a text, an integer, a real, or an address.
using Arg = std::variant<NullText, std::string, std::int64_t, double, const void*>;

struct Call {
    std::string operation;
    std::vector<Arg> args;
    bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Arg& arg);
std::ostream& operator<<(std::ostream& out, const Call& call);

struct OpenResult {
    ViStatus status = VI_SUCCESS;
    ViSession handle = 0;
    bool writeHandle = true; // false leaves the caller's cell as it was
};

struct FetchResult {
    ViStatus status = VI_SUCCESS;
    std::vector<ViReal64> readings; // written to the front of the caller's array
    ViInt32 reportedCount = 0;
};

// The recorder behind the C entry points. One per process; tests Reset() it in SetUp.
class Recorder {
public:
    static Recorder& Get();

    void Reset();
    const std::vector<Call>& Calls() const { return m_calls; }
    std::vector<std::string> Operations() const;

    // Every call of an operation returns this status (default VI_SUCCESS).
    void SetStatus(const std::string& operation, ViStatus status) { m_status[operation] = status; }
    // The next calls of an operation return these statuses, in order; later ones SetStatus's.
    void QueueStatuses(const std::string& operation, const std::vector<ViStatus>& statuses) {
        m_queued[operation].insert(m_queued[operation].end(), statuses.begin(), statuses.end());
    }
    // Results of the next opens, in order; once used up, opens succeed with fresh handles.
    void QueueOpen(OpenResult result) { m_opens.push_back(result); }
    // Results of the next fetches, in order; once used up, fetches deliver nothing.
    void QueueFetch(FetchResult result) { m_fetches.push_back(std::move(result)); }
    // The text QV5318_error_message writes; "" keeps the default, which names the status, the
    // session and, like the driver's detail, the latest call that failed with that status.
    void SetMessage(std::string text) { m_message = std::move(text); }
    // Makes QV5318_error_message fill all 256 bytes with no terminator.
    void SetUnterminatedMessage(bool on) { m_unterminatedMessage = on; }
    // Runs `action` as each call is recorded, with the operation's name: what happens meanwhile
    // happens while the program waits for the driver.
    void SetDuringCall(std::function<void(const std::string& operation)> action) {
        m_duringCall = std::move(action);
    }
    // Whether the option buffer of the latest open was zero after its text, up to 256 bytes.
    bool OptionBufferTailWasZero() const { return m_optionTailZero; }

    // Used by the entry points.
    void Record(std::string operation, std::vector<Arg> args);
    // The status the next call of `operation` returns; takes it from the queue.
    ViStatus NextStatus(const std::string& operation);
    // Remembers the latest failing call (its position in Calls()) for the default message.
    void NoteResult(ViStatus status);
    // "call N (operation)" of the latest call that failed with `status`, or "" if none did.
    std::string LatestFailure(ViStatus status) const;
    OpenResult NextOpen();
    FetchResult NextFetch();
    ViSession NextChannelSession() { return kChannelSessionBase + ++m_channelSessions; }
    const std::string& Message() const { return m_message; }
    bool UnterminatedMessage() const { return m_unterminatedMessage; }
    void SetOptionTailZero(bool zero) { m_optionTailZero = zero; }

    static constexpr ViSession kChannelSessionBase = 0x10000;
    static constexpr ViSession kFirstHandle = 1000;

private:
    std::vector<Call> m_calls;
    std::map<std::string, ViStatus> m_status;
    std::map<std::string, std::deque<ViStatus>> m_queued;
    std::map<ViStatus, std::size_t> m_latestFailure; // status -> index into m_calls
    std::deque<OpenResult> m_opens;
    std::deque<FetchResult> m_fetches;
    std::string m_message;
    bool m_unterminatedMessage = false;
    bool m_optionTailZero = false;
    ViSession m_channelSessions = 0;
    ViSession m_handles = 0;
    std::function<void(const std::string&)> m_duringCall;
};

} // namespace recording_driver
