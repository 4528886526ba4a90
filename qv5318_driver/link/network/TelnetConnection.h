// The client's side of a telnet connection with the COM-PORT option, apart from the socket: what
// the server sends is taken in here, its data handed to the line buffer and its negotiations
// answered into a queue. Whatever the server sends, and however little it reads, what is held
// stays small: the answers waiting to go, and the data of a line's set-up.
#pragma once

#include "ComPortOption.h"
#include "LineBuffer.h"
#include "Telnet.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qv5318 {

class TelnetConnection {
public:
    // Reading stops while this much waits to go to the server: a server that sends requests and
    // never reads the answers is held up by TCP's own flow control, not by the driver's memory.
    static constexpr std::size_t kAnswersHeldBack = 4 * 1024;
    // The most ever queued; an answer past it is dropped. Only a server that sends a few
    // thousand requests without reading loses one: the last read before reading stopped.
    static constexpr std::size_t kMaxAnswers = 16 * 1024;
    // Of the data that comes while the line is set up (nobody's reply), only the last this many
    // bytes are kept, for the message of a set-up that fails.
    static constexpr std::size_t kMaxSetUpData = 64 * 1024;

    TelnetConnection();

    // Takes what the server sent: its data goes to `buffer`, the answers its requests call for
    // to Answers().
    void TakeIn(std::string_view bytes, LineBuffer& buffer);
    // The driver's own requests, ahead of nothing but earlier answers.
    void Queue(std::string_view request) { m_answers += request; }
    // Telnet commands on their way to the server; they go before data.
    std::string& Answers() { return m_answers; }
    std::size_t AnswersSize() const { return m_answers.size(); }
    bool MayRead() const { return m_answers.size() < kAnswersHeldBack; }
    // Once the line is up its data are replies, which the line buffer bounds on its own.
    void SetUpDone() { m_settingUp = false; }

    telnet::Negotiation& Negotiation() { return m_negotiation; }
    const telnet::Negotiation& Negotiation() const { return m_negotiation; }
    comport::ServerLine& Line() { return m_line; }
    const comport::ServerLine& Line() const { return m_line; }

private:
    void Answer(const std::string& answer);

    std::string m_answers;
    telnet::Decoder m_decoder;
    telnet::Negotiation m_negotiation;
    comport::ServerLine m_line;
    bool m_settingUp = true;
};

} // namespace qv5318
