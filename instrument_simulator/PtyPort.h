// One pseudo-terminal in raw mode. The simulator reads and writes the master; it also keeps
// the slave open, so a client that closes the port does not hang up the master.
#pragma once

#include <memory>
#include <string>

namespace qvsim {

class PtyPort {
public:
    // Opens a new pseudo-terminal; nullptr with `error` set when that fails.
    static std::unique_ptr<PtyPort> Open(std::string& error);

    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;
    ~PtyPort();

    int Master() const { return m_master; }
    int Slave() const { return m_slave; }
    const std::string& SlavePath() const { return m_slavePath; }

    // Whether the client has read every byte written to the master.
    bool ClientHasReadAll() const;

    // Drops what clients wrote that the simulator has not read yet.
    void DropWaitingInput() const;

    // Readable when a client closed the terminal (-1: not watched).
    int Watch() const { return m_watch; }
    // Takes the closes Watch() reports. When no other process has the terminal open any more,
    // clears its exclusive mode as a serial port's last close does: the simulator's own hold on
    // the slave side would otherwise keep a TIOCEXCL that a client left behind (a crash, a
    // program that never undoes it) and lock every later client out with EBUSY. True when it
    // cleared one.
    bool TakeCloses();

private:
    PtyPort(int master, int slave, std::string slavePath, int watch);

    int m_master;
    int m_slave;
    std::string m_slavePath;
    int m_watch;
};

// Makes `link` a symbolic link to `target`, replacing an earlier link atomically. Refuses to
// replace anything that is not a symbolic link.
bool PointLink(const std::string& link, const std::string& target, std::string& error);
// Removes `link` if it is a symbolic link to `target`.
void RemoveLinkIfPointsTo(const std::string& link, const std::string& target);

} // namespace qvsim
