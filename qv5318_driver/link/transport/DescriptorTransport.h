// What the serial and the network transport share: one file descriptor (a device or a socket),
// a line buffer that lines are taken from, and an eventfd that Interrupt signals to end a wait.
#pragma once

#include "LineBuffer.h"
#include "Transport.h"

#include <string>

namespace qv5318 {

class DescriptorTransport : public Transport {
public:
    // Closes the descriptor, then the wake event, after the derived class has put its line back.
    ~DescriptorTransport() override;
    DescriptorTransport(const DescriptorTransport&) = delete;
    DescriptorTransport& operator=(const DescriptorTransport&) = delete;

    IoResult ReadLine(std::string& line, Deadline deadline) final;
    // The longest line ReadLine takes, on either kind of line alike.
    void LimitLine(std::size_t maxBytes) final { m_buffer.SetLimit(maxBytes); }
    void Interrupt() final;
    // As the transport was given it: the serial transport escapes its device's control and
    // non-ASCII bytes, since every message and the trace use it.
    std::string Name() const final { return m_name; }
    // The port's rate: on a local line and with RFC 2217 the line's, on a raw socket only what
    // times the replies.
    int Baud() const final { return m_baud; }

protected:
    // Owns `fd` and `wakeFd` (an eventfd from OpenWakeEvent) from here on.
    DescriptorTransport(int fd, int wakeFd, std::string name, int baud);

    // Waits until the descriptor may have more of a line and takes what came into Buffer();
    // ReadLine then looks for a line again. False with `result` set when the line failed, the
    // deadline passed or Interrupt was called.
    virtual bool ReadMore(Deadline deadline, IoResult& result) = 0;

    // Waits for `events` on the descriptor or for Interrupt; false with `result` set on failure.
    bool Wait(short events, Deadline deadline, IoResult& result, short& revents) const;

    int Fd() const { return m_fd; }
    LineBuffer& Buffer() { return m_buffer; }
    std::size_t PendingInput() const { return m_buffer.Pending().size(); }

private:
    int m_fd;
    int m_wakeFd; // eventfd that Interrupt signals
    std::string m_name;
    int m_baud;
    LineBuffer m_buffer;
};

// A non-blocking eventfd for a transport's Interrupt, or -1 with errno set.
int OpenWakeEvent();

} // namespace qv5318
