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
    const std::string& SlavePath() const { return m_slavePath; }

    // Whether the client has read every byte written to the master.
    bool ClientHasReadAll() const;

    // Drops what clients wrote that the simulator has not read yet.
    void DropWaitingInput() const;

    // Readable when a client closed the terminal (-1: not watched).
    int Watch() const { return m_watch; }
    // Takes the closes Watch() reports; true when a client closed the terminal since the last
    // call. (inotify folds repeated events into one, so closes cannot be counted.)
    bool TakeCloses();

    enum class Exclusive {
        Off,       // the terminal is not in exclusive mode
        Ended,     // no client had it open any more: its exclusive mode is cleared
        StillHeld, // a client still has it open: its exclusive mode stays
        HoldLost,  // the slave side could not be opened again (see EndExclusiveIfUnheld)
    };
    // Ends the exclusive mode as a serial port's last close does, when no client has the
    // terminal open: the terminal keeps a TIOCEXCL that a client left behind (a crash, a program
    // that never undid it) for as long as the master is open, which would lock every later
    // client out with EBUSY. Looking costs the simulator its hold on the slave side for a
    // moment; HoldLost when a client took the terminal exclusively in that moment.
    Exclusive EndExclusiveIfUnheld();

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
