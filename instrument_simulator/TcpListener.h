// The line served on TCP as well (--listen): a listening socket and at most one client at a
// time, as a serial device server holds its line for one connection. A second client is turned
// away (its connection closed at once).
#pragma once

#include "ListenAddress.h"

#include <memory>
#include <string>

namespace qvsim {

class TcpListener {
public:
    // Listens on `where`; nullptr with `error` set when that fails. Port 0 becomes the port the
    // system picked.
    static std::unique_ptr<TcpListener> Open(ListenAddress where, std::string& error);

    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    ~TcpListener();

    const ListenAddress& Where() const { return m_where; }
    int Listening() const { return m_listen; }
    // The connected client's socket (non-blocking), or -1.
    int Client() const { return m_client; }

    // Takes the waiting connection: the client when there is none yet, else closes it. Returns
    // what happened, for the transcript ("network client 127.0.0.1:40522"), or "".
    std::string Accept();
    // Drops the client: its connection ends (it reads the end of the stream).
    void DropClient();
    // Whether the client's kernel has acknowledged every byte sent to it.
    bool ClientHasReadAll() const;
    // Drops what the client sent that the simulator has not read yet.
    void DropWaitingInput() const;

private:
    TcpListener(int listen, ListenAddress where);

    int m_listen;
    int m_client = -1;
    ListenAddress m_where;
};

} // namespace qvsim
