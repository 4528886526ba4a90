// Debian's ser2net relaying a pseudo-terminal (the simulated instrument's) on a free loopback
// port, raw or as telnet with RFC 2217, for one test: started with a generated configuration,
// waited for until it listens, killed and started again on the same port when a test asks,
// stopped when destroyed. Loopback only.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

namespace network_test {

class Ser2netRelay {
public:
    enum class Mode { Raw, Rfc2217 };

    // Relays `device` at `baud` 8N1 (the rate RFC 2217 clients may change). Throws
    // std::runtime_error, with ser2net's own words, when it does not listen within 10 s.
    Ser2netRelay(Mode mode, std::string device, int baud = 9600);
    Ser2netRelay(const Ser2netRelay&) = delete;
    Ser2netRelay& operator=(const Ser2netRelay&) = delete;
    ~Ser2netRelay();

    int Port() const { return m_port; }
    // "socket://127.0.0.1:PORT" or "rfc2217://127.0.0.1:PORT".
    std::string Url() const;

    // Kills it (SIGKILL): its connections end at once, as when a relay's machine fails.
    void Kill();
    // Starts it again on the same port and waits until it listens.
    void Restart();
    // What ser2net printed.
    std::string Output() const;

private:
    void Start();
    void WriteConfig() const;

    Mode m_mode;
    std::string m_device;
    int m_baud;
    std::string m_folder;
    int m_port = 0; // 0 until the first start has picked one
    pid_t m_pid = -1;
};

// ser2net's program, or empty when it is not installed.
std::string Ser2netProgram();

} // namespace network_test
