// The transport over a serial device (or a pseudo-terminal) with termios and poll.
#pragma once

#include "LineBuffer.h"
#include "Outcome.h"
#include "ResourceName.h"
#include "Transport.h"

#include <QV5318.h>
#include <memory>
#include <string>

namespace qv5318 {

class SerialTransport;

// On failure the detail says why, naming the device.
struct SerialOpen : Outcome {
    std::unique_ptr<SerialTransport> transport;
};

class SerialTransport final : public Transport {
public:
    // Opens and locks the device, sets it raw 8N1 at the port's rate, checks the settings took
    // and drops input left over from an earlier user of the line.
    static SerialOpen Open(const PortConfig& port);

    ~SerialTransport() override;
    SerialTransport(const SerialTransport&) = delete;
    SerialTransport& operator=(const SerialTransport&) = delete;

    IoResult Write(std::string_view bytes, Deadline deadline) override;
    IoResult ReadLine(std::string& line, Deadline deadline) override;
    void LimitLine(std::size_t maxBytes) override { m_buffer.SetLimit(maxBytes); }
    void DiscardInput() override;
    void Interrupt() override;
    std::string Name() const override { return m_device; }
    int Baud() const override { return m_baud; }

private:
    SerialTransport(int fd, int wakeFd, std::string device, int baud);

    // Waits for `events` on the device or for Interrupt; false with `result` set on failure.
    bool Wait(short events, Deadline deadline, IoResult& result, short& revents);

    int m_fd;
    int m_wakeFd; // eventfd that Interrupt signals
    std::string m_device;
    int m_baud;
    LineBuffer m_buffer;
};

// "/dev/ttyS0 (ASRL1's default; QV5318_ASRL1=DEVICE[,BAUD] picks another)" or
// "/dev/pts/4 (QV5318_ASRL1)": where a port's device came from, for messages.
std::string DescribePort(const PortConfig& port);

} // namespace qv5318
