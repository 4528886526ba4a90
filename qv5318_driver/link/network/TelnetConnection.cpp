#include "TelnetConnection.h"

#include <vector>

namespace qv5318 {

TelnetConnection::TelnetConnection()
    // This side takes the COM-PORT option, binary transmission and no go-aheads; the server may
    // send binary and without go-aheads. Echo is refused: the line's bytes come back only from
    // the instrument.
    : m_negotiation({telnet::kComPort, telnet::kBinary, telnet::kSuppressGoAhead},
                    {telnet::kBinary, telnet::kSuppressGoAhead, telnet::kComPort}) {}

void TelnetConnection::Answer(const std::string& answer) {
    if (m_answers.size() + answer.size() <= kMaxAnswers) {
        m_answers += answer;
    }
}

void TelnetConnection::TakeIn(std::string_view bytes, LineBuffer& buffer) {
    std::string data;
    std::vector<telnet::Event> events;
    m_decoder.Feed(bytes, data, events);
    for (const telnet::Event& event : events) {
        if (event.verb == telnet::kSb) {
            if (event.option == telnet::kComPort) {
                Answer(comport::ApplyFromServer(event.value, m_line));
            }
        } else {
            Answer(m_negotiation.Answer(event));
        }
    }
    m_decoder.SetServerBinary(m_negotiation.Theirs(telnet::kBinary) == telnet::OptionState::Yes);
    if (m_settingUp && buffer.Pending().size() + data.size() > kMaxSetUpData) {
        std::string kept(buffer.Pending());
        kept += data;
        kept.erase(0, kept.size() - kMaxSetUpData);
        buffer.Clear();
        buffer.Append(kept);
        return;
    }
    buffer.Append(data);
}

} // namespace qv5318
