// The instrument's end of the serial line, on simulated time: its bounded input buffer, the
// pacing of command lines and replies at the baud rate, one reply at a time, the injected
// faults and the transcript. It does no I/O: the caller moves bytes between it and a terminal
// and tells it the time.
#pragma once

#include "Instrument.h"
#include "LineAssembler.h"
#include "SimulatorCommandLine.h"
#include "WireTiming.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qvsim {

class SerialService {
public:
    // Received input it holds: the lines waiting to be acted on, each with its line end, and
    // the line coming in. When it is full the caller stops reading, so a client that writes
    // without reading the replies is held back by the terminal instead of growing the process.
    static constexpr std::size_t kInputBufferBytes = 8192;
    // How long the half reply of --partial-then-hangup waits for the client to read it before
    // the line hangs up anyway.
    static constexpr SimTime kHalfReplyReadLimit = std::chrono::seconds(3);

    enum class HangUp {
        None,
        Now,              // --hangup-after: the line after the N-th arrived, or the half reply
                          // has waited kHalfReplyReadLimit
        WhenClientHasRead // --partial-then-hangup: once the client has read the half reply
    };

    // Receives each transcript line, LF included.
    using TranscriptSink = std::function<void(const std::string&)>;

    explicit SerialService(const SimulatorOptions& options, TranscriptSink transcript = {});

    // How many more received bytes the input buffer takes now.
    std::size_t InputRoom() const;
    // Bytes that arrived at `now`. Keeps at most InputRoom() of them; returns how many it kept.
    std::size_t Receive(std::string_view bytes, SimTime now);

    // Acts on the lines due by `now` and returns the reply bytes that may go out by then.
    std::string_view Transmittable(SimTime now);
    // The terminal took `count` bytes of what Transmittable offered, at `now`.
    void Transmitted(std::size_t count, SimTime now);

    // When the next line is due to be acted on or the next reply byte to leave; nothing while
    // neither is waiting or a hang-up is.
    std::optional<SimTime> NextDue() const;

    HangUp HangUpWanted(SimTime now) const;
    // The caller hung the line up: everything in flight is gone and the hang-up faults spent.
    void HangUpDone();
    // SIGUSR1: every fault cleared, the reply in progress and unanswered input dropped.
    void ClearFaults();

    // Writes an event line ("# ...") into the transcript.
    void Note(std::string_view event) const;

private:
    struct PendingLine {
        ReceivedLine line;
        SimTime actAt;
    };
    struct Outgoing {
        std::string bytes;
        SimTime start{};
        std::size_t sent = 0;
        bool endless = false;        // after `bytes`, filler for ever, never an LF
        bool hangUpWhenSent = false; // the half reply of --partial-then-hangup
    };

    void ActOnDueLines(SimTime now);
    void ActOn(const PendingLine& pending, SimTime at);
    std::size_t DueBy(const Outgoing& out, SimTime now) const;
    void Finish(SimTime now);
    void DropInFlight();
    void Log(std::string_view prefix, std::string_view text) const;

    Faults m_faults;
    Instrument m_instrument;
    std::optional<WireTiming> m_wire;
    TranscriptSink m_transcript;
    LineAssembler m_assembler;
    std::deque<PendingLine> m_input;
    std::size_t m_inputBytes = 0; // of the lines in m_input, their line ends included
    std::optional<Outgoing> m_output;
    std::string m_offered;               // filler of an endless line, offered but not yet taken
    SimTime m_receiveSpellStart{};       // when the wire last began carrying received bytes
    std::size_t m_receiveSpellBytes = 0; // received since then, one after the other
    SimTime m_transmitWireFree{};        // when the last reply has left the wire
    long m_linesReceived = 0;
    HangUp m_hangUp = HangUp::None;
    SimTime m_halfReplySentAt{};
};

} // namespace qvsim
