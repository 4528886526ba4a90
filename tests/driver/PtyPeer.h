// A scripted instrument on a pseudo-terminal of its own, for tests of the serial transport.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace driver_test {

class PtyPeer {
public:
    // Called on the peer's thread with each line received (without its LF).
    using Handler = std::function<void(PtyPeer& peer, const std::string& line)>;

    // Opens a raw pty and keeps its device side open too, as the simulated instrument does, so
    // the line does not hang up between clients.
    explicit PtyPeer(Handler handler = {});
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // The device a client opens, "/dev/pts/N".
    const std::string& DevicePath() const { return m_devicePath; }
    // Unique in the process: a later peer may get the same device path.
    unsigned Serial() const { return m_serial; }
    // A link to the device under a name no other peer has, for tests through the library: the
    // driver remembers a device by the name it was given, so an earlier test's memory of the
    // same "/dev/pts/N" does not reach this one when the tests share a process.
    const std::string& UniquePath() const { return m_uniquePath; }

    // Sends bytes to the client, waiting for room on the line. Any thread.
    void Send(std::string_view bytes);
    // Sends what fits on the line within `wait`; returns how many bytes went. Any thread; never
    // blocks for longer, so a thread can keep the line full without hanging once nobody reads.
    std::size_t TrySend(std::string_view bytes, std::chrono::milliseconds wait);
    // Closes the instrument side: the client sees a hang-up. Call from the handler only.
    void HangUp();

    std::vector<std::string> Lines() const;
    // Waits until `count` lines have arrived; false after `limit`.
    bool WaitForLines(std::size_t count,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    void Run();

    int m_master = -1;
    int m_deviceSide = -1;
    int m_stop = -1;
    std::string m_devicePath;
    unsigned m_serial;
    std::string m_uniquePath;
    Handler m_handler;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<std::string> m_lines;
    std::thread m_thread;
};

// A line the driver wrote without the check values it asks back ("*ESE n;" before its commands
// and ";*ESE?" after them, and a marker's further pairs): "TRIG:DEL 0;*ESR?" of
// "*ESE 7;TRIG:DEL 0;*ESR?;*ESE?".
std::string CommandOf(const std::string& line);
// The check values the line asks back, as an instrument answers them: "7", or "12;200;31" for a
// marker; empty for a line without any.
std::string CheckAnswer(const std::string& line);
// An instrument's reply to `line`: `fields` (may be empty), then the check values, and the LF.
std::string ReplyTo(const std::string& line, const std::string& fields);
// The answer to a line that is a marker alone ("*ESE a;*ESE?;*ESE b;*ESE?;*ESE c;*ESE?").
std::optional<std::string> MarkerValue(const std::string& line);

// The usual instrument: identifies as a QV5318, confirms a reset, reports no error for each
// *ESR? and SYST:ERR?, answers FETC? with `readings` and every check value as asked.
PtyPeer::Handler InstrumentHandler(std::string readings = "+2.3000000E+01");

} // namespace driver_test
