#include "ErrorQueue.h"

namespace qvsim {
namespace {

// Event status register bits: query, device-specific, execution and command errors.
int EventBit(ScpiError error) {
    const int number = static_cast<int>(error);
    if (number <= -100 && number > -200) {
        return 1 << 5;
    }
    if (number <= -200 && number > -300) {
        return 1 << 4;
    }
    if (number <= -300 && number > -400) {
        return 1 << 3;
    }
    if (number <= -400 && number > -500) {
        return 1 << 2;
    }
    return 0;
}

} // namespace

std::string FormatError(ScpiError error) {
    return std::to_string(static_cast<int>(error)) + ",\"" + std::string(ErrorText(error)) + "\"";
}

void ErrorQueue::Push(ScpiError error) {
    m_eventStatus |= EventBit(error);
    if (m_errors.size() < kCapacity) {
        m_errors.push_back(error);
    } else {
        m_errors.back() = ScpiError::QueueOverflow;
    }
}

std::string ErrorQueue::PopFormatted() {
    if (m_errors.empty()) {
        return FormatError(ScpiError::None);
    }
    const ScpiError oldest = m_errors.front();
    m_errors.pop_front();
    return FormatError(oldest);
}

void ErrorQueue::Clear() {
    m_errors.clear();
    m_eventStatus = 0;
}

int ErrorQueue::TakeEventStatus() {
    const int status = m_eventStatus;
    m_eventStatus = 0;
    return status;
}

} // namespace qvsim
