// The instrument's error queue and the event status register bits its errors set.
#pragma once

#include "ScpiError.h"

#include <deque>
#include <string>

namespace qvsim {

class ErrorQueue {
public:
    static constexpr std::size_t kCapacity = 20;

    // Queues an error; when the queue is full its newest entry becomes -350 instead.
    void Push(ScpiError error);
    // The oldest entry as `<number>,"<text>"`, removed; `0,"No error"` when empty.
    std::string PopFormatted();
    void Clear();
    std::size_t Size() const { return m_errors.size(); }

    // *ESR?: the register, then cleared.
    int TakeEventStatus();
    // *ESE: the event status enable register, which only *ESE itself changes.
    int EventEnable() const { return m_eventEnable; }
    void SetEventEnable(int value) { m_eventEnable = value; }

private:
    std::deque<ScpiError> m_errors;
    int m_eventStatus = 0;
    int m_eventEnable = 0;
};

std::string FormatError(ScpiError error);

} // namespace qvsim
