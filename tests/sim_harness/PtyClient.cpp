#include "PtyClient.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace sim_harness {

PtyClient::PtyClient(const std::string& path) {
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    termios mode{};
    ::tcgetattr(m_fd, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(m_fd, TCSANOW, &mode);
    ::tcflush(m_fd, TCIOFLUSH);
}

PtyClient::~PtyClient() {
    ::close(m_fd);
}

void PtyClient::DropInput() {
    ::tcflush(m_fd, TCIFLUSH);
}

void PtyClient::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                pollfd fd{m_fd, POLLOUT, 0};
                ::poll(&fd, 1, 100);
                continue;
            }
            throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

std::size_t PtyClient::WriteSome(const std::string& bytes, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return 0;
        }
        pollfd fd{m_fd, POLLOUT, 0};
        ::poll(&fd, 1, static_cast<int>(left.count()));
    }
}

PtyClient::Read PtyClient::ReadBytes(std::size_t count, std::chrono::milliseconds timeout) {
    Read result{Outcome::Timeout, {}};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (result.bytes.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return result;
        }
        pollfd fd{m_fd, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const std::size_t want = std::min(sizeof buffer, count - result.bytes.size());
        const ssize_t n = ::read(m_fd, buffer, want);
        if (n > 0) {
            result.bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            result.outcome = Outcome::HangUp;
            return result;
        } else if (fd.revents & POLLHUP) {
            result.outcome = Outcome::HangUp;
            return result;
        }
    }
    result.outcome = Outcome::Line;
    return result;
}

PtyClient::Read PtyClient::ReadLine(std::chrono::milliseconds timeout) {
    Read result{Outcome::Timeout, {}};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (result.bytes.empty() || result.bytes.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.outcome = Outcome::Timeout;
            return result;
        }
        Read one = ReadBytes(1, left);
        result.bytes += one.bytes;
        if (one.outcome != Outcome::Line) {
            result.outcome = one.outcome;
            return result;
        }
    }
    result.outcome = Outcome::Line;
    return result;
}

} // namespace sim_harness
