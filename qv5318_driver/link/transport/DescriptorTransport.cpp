/*
 * Cuts incoming bytes into lines on one descriptor, while a second one, an eventfd, lets Interrupt
 * end a wait. ReadLine takes a line that is already buffered first, and only without one calls the
 * derived class's ReadMore, for which Wait polls both descriptors. Nothing here reads the eventfd
 * back, so after one Interrupt each later Wait fails too.
 */
#include "DescriptorTransport.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace qv5318 {

DescriptorTransport::DescriptorTransport(int fd, int wakeFd, std::string name, int baud)
    : m_fd(fd), m_wakeFd(wakeFd), m_name(std::move(name)), m_baud(baud) {}

DescriptorTransport::~DescriptorTransport() {
    ::close(m_fd);
    ::close(m_wakeFd);
}

void DescriptorTransport::Interrupt() {
    const eventfd_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

bool DescriptorTransport::Wait(short events, Deadline deadline, IoResult& result,
                               short& revents) const {
    while (true) {
        pollfd fds[2] = {{m_fd, events, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, deadline.RemainingMs());
        if (ready < 0) {
            // The poll starts again with the time still left, so signals do not stretch the
            // deadline.
            if (errno == EINTR) {
                continue;
            }
            result.error = IoError::System;
            result.sysErrno = errno;
            return false;
        }
        // Looked at before the data, so an interrupt wins even when bytes are waiting.
        if (fds[1].revents != 0) {
            result.error = IoError::Interrupted;
            return false;
        }
        if (ready == 0) {
            result.error = IoError::Timeout;
            return false;
        }
        // May hold POLLHUP or POLLERR, which poll reports unasked.
        revents = fds[0].revents;
        return true;
    }
}

IoResult DescriptorTransport::ReadLine(std::string& line, Deadline deadline) {
    IoResult result;
    while (true) {
        if (const auto taken = m_buffer.TakeLine(line)) {
            result.error = *taken;
            return result;
        }
        if (!ReadMore(deadline, result)) {
            result.partial = std::string(m_buffer.Pending());
            return result;
        }
    }
}

int OpenWakeEvent() {
    return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

} // namespace qv5318
