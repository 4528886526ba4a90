#include "SerialService.h"

#include "Transcript.h"

#include <algorithm>

namespace qvsim {
namespace {

// Filler an endless line offers at a time, so one call never builds an unbounded string.
constexpr std::size_t kEndlessChunk = 4096;

InstrumentOptions InstrumentOptionsFor(const Faults& faults, const Personality& personality) {
    InstrumentOptions options;
    if (faults.idnModel) {
        options.idnModel = *faults.idnModel;
    }
    options.floodFetchCount = faults.floodFetch;
    options.personality = personality;
    return options;
}

// A reply's worth of bytes that no parser can make sense of, ending in LF like a real line.
std::string Garbage(std::size_t length) {
    static constexpr char kPattern[] = "\x01#~?\x7f%@!\x02zq\x1b^";
    std::string text;
    for (std::size_t i = 0; i + 1 < std::max<std::size_t>(length, 8); ++i) {
        text += kPattern[i % (sizeof kPattern - 1)];
    }
    return text + '\n';
}

char EndlessFiller(std::size_t index) {
    return static_cast<char>('0' + index % 10);
}

} // namespace

SerialService::SerialService(const SimulatorOptions& options, TranscriptSink transcript)
    : m_faults(options.faults),
      m_instrument(options.scenario, InstrumentOptionsFor(options.faults, options.personality)),
      m_transcript(std::move(transcript)) {
    if (options.baud) {
        m_wire.emplace(*options.baud);
    }
}

void SerialService::Log(std::string_view prefix, std::string_view text) const {
    if (m_transcript) {
        m_transcript(TranscriptLine(prefix, text));
    }
}

void SerialService::Note(std::string_view event) const {
    Log("# ", event);
}

std::size_t SerialService::InputRoom() const {
    const std::size_t held = m_inputBytes + m_assembler.PendingBytes();
    return held >= kInputBufferBytes ? 0 : kInputBufferBytes - held;
}

std::size_t SerialService::Receive(std::string_view bytes, SimTime now) {
    bytes = bytes.substr(0, InputRoom());
    if (bytes.empty()) {
        return 0;
    }
    // Bytes go over the wire one after the other: those written while earlier ones are still
    // on it follow them, reckoned from the start of that busy spell so rounding never adds up.
    if (m_wire && now >= m_receiveSpellStart + m_wire->Bytes(m_receiveSpellBytes)) {
        m_receiveSpellStart = now;
        m_receiveSpellBytes = 0;
    }
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t lf = bytes.find('\n', offset);
        const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
        m_assembler.Add(bytes.substr(offset, end - offset));
        const SimTime doneAt =
            m_wire ? m_wire->ByteDone(m_receiveSpellStart, m_receiveSpellBytes + end - 1) : now;
        while (std::optional<ReceivedLine> line = m_assembler.Next()) {
            m_inputBytes += line->text.size() + 1;
            m_input.push_back({std::move(*line), doneAt});
        }
        offset = end;
    }
    m_receiveSpellBytes += bytes.size();
    return bytes.size();
}

// One line at a time: a line is taken when its last byte is in and the previous reply has
// left the wire, and it is acted on at that moment, however late the caller comes by.
void SerialService::ActOnDueLines(SimTime now) {
    while (!m_output && m_hangUp == HangUp::None && !m_input.empty()) {
        const SimTime at = std::max(m_input.front().actAt, m_transmitWireFree);
        if (at > now) {
            return;
        }
        const PendingLine pending = std::move(m_input.front());
        m_input.pop_front();
        m_inputBytes -= pending.line.text.size() + 1;
        ActOn(pending, at);
    }
}

void SerialService::ActOn(const PendingLine& pending, SimTime at) {
    if (pending.line.overrun) {
        Log("> ", "(line longer than " + std::to_string(LineAssembler::kMaxLineLength) +
                      " characters, discarded)");
    } else {
        Log("> ", pending.line.text);
    }
    ++m_linesReceived;
    if (m_faults.hangupAfter && m_linesReceived > *m_faults.hangupAfter) {
        m_hangUp = HangUp::Now;
        return;
    }
    if (pending.line.overrun) {
        m_instrument.ReportInputOverrun();
        return;
    }
    const Response response = m_instrument.Execute(pending.line.text, at);
    if (response.text.empty()) {
        return;
    }
    if (m_faults.silent) {
        Log("# ", "silent: reply withheld");
        return;
    }
    Outgoing out;
    out.bytes = m_faults.garbage ? Garbage(response.text.size()) : response.text;
    out.start = std::max(response.readyAt + std::chrono::milliseconds(m_faults.delayMs),
                         m_transmitWireFree);
    if (m_faults.partialThenHangup) {
        out.bytes.resize(std::max<std::size_t>(1, (out.bytes.size() - 1) / 2));
        out.hangUpWhenSent = true;
    } else if (m_faults.endlessLine) {
        out.bytes.pop_back(); // the LF never comes
        out.endless = true;
        Log("< ", out.bytes + "... (a line that never ends)");
    }
    m_output = std::move(out);
}

// Bytes of the reply that have their stop bit done by `now` (all of it without a baud rate).
std::size_t SerialService::DueBy(const Outgoing& out, SimTime now) const {
    if (now < out.start) {
        return 0;
    }
    std::size_t due = out.endless ? out.sent + kEndlessChunk : out.bytes.size();
    if (m_wire) {
        due = std::min(due, m_wire->BytesDoneBy(out.start, now));
    }
    return due;
}

std::string_view SerialService::Transmittable(SimTime now) {
    ActOnDueLines(now);
    if (!m_output || m_hangUp != HangUp::None) {
        return {};
    }
    const Outgoing& out = *m_output;
    const std::size_t due = DueBy(out, now);
    if (due <= out.sent) {
        return {};
    }
    if (due <= out.bytes.size()) {
        return std::string_view(out.bytes).substr(out.sent, due - out.sent);
    }
    m_offered.clear();
    for (std::size_t i = out.sent; i < due; ++i) {
        m_offered += i < out.bytes.size() ? out.bytes[i] : EndlessFiller(i);
    }
    return m_offered;
}

void SerialService::Transmitted(std::size_t count, SimTime now) {
    if (!m_output) {
        return;
    }
    m_output->sent += count;
    if (!m_output->endless && m_output->sent >= m_output->bytes.size()) {
        Finish(now);
    }
}

void SerialService::Finish(SimTime now) {
    const Outgoing& out = *m_output;
    Log("< ", out.bytes);
    m_transmitWireFree = m_wire ? out.start + m_wire->Bytes(out.bytes.size()) : now;
    if (out.hangUpWhenSent) {
        m_hangUp = HangUp::WhenClientHasRead;
        m_halfReplySentAt = m_transmitWireFree;
    }
    m_output.reset();
}

SerialService::HangUp SerialService::HangUpWanted(SimTime now) const {
    if (m_hangUp == HangUp::WhenClientHasRead && now >= m_halfReplySentAt + kHalfReplyReadLimit) {
        return HangUp::Now;
    }
    return m_hangUp;
}

std::optional<SimTime> SerialService::NextDue() const {
    if (m_hangUp != HangUp::None) {
        return std::nullopt;
    }
    if (m_output) {
        return m_wire ? m_wire->ByteDone(m_output->start, m_output->sent) : m_output->start;
    }
    if (!m_input.empty()) {
        return std::max(m_input.front().actAt, m_transmitWireFree);
    }
    return std::nullopt;
}

void SerialService::DropInFlight() {
    // Bytes of a dropped reply that already went out still occupy the wire.
    if (m_output && m_wire && m_output->sent > 0) {
        m_transmitWireFree =
            std::max(m_transmitWireFree, m_output->start + m_wire->Bytes(m_output->sent));
    }
    m_output.reset();
    m_input.clear();
    m_inputBytes = 0;
    m_assembler.Reset();
    m_hangUp = HangUp::None;
}

void SerialService::HangUpDone() {
    Log("# ", "hang-up");
    DropInFlight();
    m_faults.partialThenHangup = false;
    m_faults.hangupAfter.reset();
    m_linesReceived = 0;
}

void SerialService::ClearFaults() {
    m_faults = Faults{};
    m_instrument.ClearFaults();
    DropInFlight();
    Log("# ", "faults cleared");
}

} // namespace qvsim
