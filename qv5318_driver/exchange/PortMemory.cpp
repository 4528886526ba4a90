#include "PortMemory.h"

#include <algorithm>
#include <utility>

namespace qv5318 {

PortMemory& PortMemory::Instance() {
    static PortMemory memory;
    return memory;
}

std::optional<StepNote> PortMemory::TakeNote(const std::string& device) {
    std::lock_guard lock(m_mutex);
    const auto found = m_ports.find(device);
    if (found == m_ports.end()) {
        return std::nullopt;
    }
    return std::exchange(found->second.note, std::nullopt);
}

void PortMemory::LeaveNote(const std::string& device, StepNote note) {
    std::lock_guard lock(m_mutex);
    m_ports[device].note = std::move(note);
}

int PortMemory::LatencyMs(const std::string& device) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_ports.find(device);
    return found == m_ports.end() ? 0 : found->second.latencyMs;
}

bool PortMemory::LearnLatency(const std::string& device, int ms) {
    ms = std::clamp(ms, 0, kMaxLearnedLatencyMs);
    std::lock_guard lock(m_mutex);
    int& learned = m_ports[device].latencyMs;
    if (ms <= learned) {
        learned = std::max(ms, learned / 2);
        return false;
    }
    learned = ms;
    return true;
}

RegisterValues PortMemory::RegisterValuesOf(const std::string& device) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_ports.find(device);
    return found == m_ports.end() ? RegisterValues{} : found->second.registerValues;
}

void PortMemory::LeaveRegisterValues(const std::string& device, const RegisterValues& values) {
    std::lock_guard lock(m_mutex);
    m_ports[device].registerValues = values;
}

void PortMemory::Forget(const std::string& device) {
    std::lock_guard lock(m_mutex);
    m_ports.erase(device);
}

} // namespace qv5318
