// The transport of Simulate=1: an instrument inside the driver that takes the driver's own lines,
// keeps the settings they carry and answers their queries at once, with no device at all.
#pragma once

#include "SettingCache.h"
#include "Transport.h"

#include <atomic>
#include <deque>
#include <string>

namespace qv5318 {

class SimulatedTransport final : public Transport {
public:
    IoResult Write(std::string_view bytes, Deadline deadline) override;
    // Never waits: every answer is ready when its line has been written.
    IoResult ReadLine(std::string& line, Deadline deadline) override;
    void DiscardInput() override { m_replies.clear(); }
    // From QV5318_close's thread while an operation may be reading m_interrupted.
    void Interrupt() override { m_interrupted = true; }
    std::string Name() const override { return "the simulated instrument"; }
    int Baud() const override { return 0; }

    // The settings the lines carried, as the readings follow them.
    const SettingCache& State() const { return m_state; }

private:
    void Execute(std::string_view line);
    // One command of a line; returns its response field, or nothing for a setting.
    std::optional<std::string> Run(std::string_view command);

    SettingCache m_state;
    std::string m_unfinished;
    std::deque<std::string> m_replies;
    std::atomic<bool> m_interrupted = false;
};

} // namespace qv5318
