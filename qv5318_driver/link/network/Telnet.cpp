#include "Telnet.h"

namespace qv5318::telnet {
namespace {

char Byte(std::uint8_t value) {
    return static_cast<char>(value);
}

bool IsOn(OptionState state) {
    return state == OptionState::Yes;
}

// A negotiation about one side: `state` of the option, `may` whether this side lets it be on.
// `enable` is the server's WILL or DO, else its WONT or DONT. Returns the verb to answer with,
// or 0 for no answer.
std::uint8_t Settle(OptionState& state, bool may, bool enable, std::uint8_t yes, std::uint8_t no) {
    if (enable) {
        switch (state) {
        case OptionState::Yes:
            return 0; // already on: answering again could loop
        case OptionState::WantYes:
            state = OptionState::Yes; // the answer to our request
            return 0;
        case OptionState::No:
            if (may) {
                state = OptionState::Yes;
                return yes;
            }
            state = OptionState::Refused;
            return no;
        case OptionState::Refused:
            if (may) {
                state = OptionState::Yes;
                return yes;
            }
            return 0; // refused once already: a server asking again and again gets no flood back
        }
        return 0;
    }
    switch (state) {
    case OptionState::Yes:
        state = OptionState::No;
        return no; // acknowledged
    case OptionState::WantYes:
        state = OptionState::Refused;
        return 0;
    case OptionState::No:
    case OptionState::Refused:
        return 0;
    }
    return 0;
}

} // namespace

std::string Escape(std::string_view bytes, bool binary) {
    std::string out;
    out.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        out += c;
        if (static_cast<std::uint8_t>(c) == kIac) {
            out += Byte(kIac);
        } else if (c == '\r' && !binary) {
            out += '\0';
        }
    }
    return out;
}

std::string Command(std::uint8_t verb, std::uint8_t option) {
    return {Byte(kIac), Byte(verb), Byte(option)};
}

std::string Subnegotiation(std::uint8_t option, std::string_view value) {
    std::string out{Byte(kIac), Byte(kSb), Byte(option)};
    out += Escape(value);
    out += Byte(kIac);
    out += Byte(kSe);
    return out;
}

void Decoder::Feed(std::string_view bytes, std::string& data, std::vector<Event>& events) {
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        switch (m_state) {
        case State::Data:
            if (byte == kIac) {
                m_state = State::Iac;
                break;
            }
            if (byte == 0 && m_afterCr && !m_serverBinary) {
                m_afterCr = false; // the NUL after a CR of the virtual terminal
                break;
            }
            m_afterCr = c == '\r';
            data += c;
            break;
        case State::Iac:
            m_afterCr = false;
            if (byte == kIac) {
                data += c; // an escaped 255 in the data
                m_state = State::Data;
            } else if (byte == kWill || byte == kWont || byte == kDo || byte == kDont) {
                m_verb = byte;
                m_state = State::Verb;
            } else if (byte == kSb) {
                m_sub = Event{kSb, 0, {}};
                m_verb = 0;
                m_state = State::Sub;
            } else {
                m_state = State::Data; // NOP, GA, DM and their like
            }
            break;
        case State::Verb:
            events.push_back(Event{m_verb, byte, {}});
            m_state = State::Data;
            break;
        case State::Sub:
            if (byte == kIac) {
                m_state = State::SubIac;
            } else if (m_verb == 0) {
                m_sub.option = byte; // the first byte names the option
                m_verb = kSb;
            } else if (m_sub.value.size() < kMaxSubBytes) {
                m_sub.value += c;
            }
            break;
        case State::SubIac:
            if (byte == kIac) {
                if (m_verb == 0) {
                    m_sub.option = byte;
                    m_verb = kSb;
                } else if (m_sub.value.size() < kMaxSubBytes) {
                    m_sub.value += c;
                }
                m_state = State::Sub;
            } else if (byte == kSe) {
                if (m_verb == kSb) {
                    events.push_back(std::move(m_sub));
                }
                m_sub = Event{};
                m_state = State::Data;
            } else {
                // IAC and another command inside a subnegotiation: the server cut it short.
                // The command is taken as one outside it.
                m_sub = Event{};
                m_state = State::Iac;
                const char again = c;
                Feed(std::string_view(&again, 1), data, events);
            }
            break;
        }
    }
}

Negotiation::Negotiation(std::vector<std::uint8_t> ours, std::vector<std::uint8_t> theirs) {
    for (const std::uint8_t option : ours) {
        m_mayOurs[option] = true;
    }
    for (const std::uint8_t option : theirs) {
        m_mayTheirs[option] = true;
    }
}

std::string Negotiation::RequestOurs(std::uint8_t option) {
    if (IsOn(m_ours[option]) || m_ours[option] == OptionState::WantYes) {
        return "";
    }
    m_mayOurs[option] = true;
    m_ours[option] = OptionState::WantYes;
    return Command(kWill, option);
}

std::string Negotiation::RequestTheirs(std::uint8_t option) {
    if (IsOn(m_theirs[option]) || m_theirs[option] == OptionState::WantYes) {
        return "";
    }
    m_mayTheirs[option] = true;
    m_theirs[option] = OptionState::WantYes;
    return Command(kDo, option);
}

std::string Negotiation::Answer(const Event& event) {
    std::uint8_t verb = 0;
    switch (event.verb) {
    case kDo:
    case kDont:
        verb =
            Settle(m_ours[event.option], m_mayOurs[event.option], event.verb == kDo, kWill, kWont);
        break;
    case kWill:
    case kWont:
        verb = Settle(m_theirs[event.option], m_mayTheirs[event.option], event.verb == kWill, kDo,
                      kDont);
        break;
    default:
        break;
    }
    return verb == 0 ? std::string() : Command(verb, event.option);
}

} // namespace qv5318::telnet
