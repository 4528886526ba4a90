// The transport over a serial device (or a pseudo-terminal) with termios and poll.
#pragma once

#include "DescriptorTransport.h"
#include "Outcome.h"
#include "ResourceName.h"

#include <QV5318.h>
#include <memory>
#include <string>
#include <termios.h>

namespace qv5318 {

class SerialTransport;

// On failure the detail says why, naming the device; the message puts the words of its cause
// (Messages.h) before that, for the driver's callers.
struct SerialOpen : Outcome {
    std::unique_ptr<SerialTransport> transport;
    std::string message;
};

class SerialTransport final : public DescriptorTransport {
public:
    // Opens and locks the device, sets it raw 8N1 at the port's rate, checks the settings took
    // and drops input left over from an earlier user of the line. Closing puts the settings it
    // found back.
    static SerialOpen Open(const PortConfig& port);

    ~SerialTransport() override;

    IoResult Write(std::string_view bytes, Deadline deadline) override;
    void DiscardInput() override;

private:
    SerialTransport(int fd, int wakeFd, const std::string& device, int baud, const termios& found);

    // One read once the device is readable: a hang-up or an end of file is HangUp.
    bool ReadMore(Deadline deadline, IoResult& result) override;

    termios m_found; // the line's settings before Open, put back when it closes
};

} // namespace qv5318
