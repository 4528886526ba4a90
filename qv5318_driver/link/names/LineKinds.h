// The kinds of line a port value names, one row each: a local serial device, or a TCP
// connection to a serial device server, raw or telnet. The scheme list, the telnet flag, whether
// the line's rate is set and the words for each kind come from this table alone; a new form is
// a row and its transport (PortOpen's switch on LineKind points to where it is opened).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qv5318 {

enum class LineKind {
    Serial,
    RawSocket, // socket://HOST:PORT: the bytes as they are
    Rfc2217,   // rfc2217://HOST:PORT: telnet with the COM-PORT option, which sets the line
};

struct LineKindRow {
    LineKind kind;
    const char* scheme;  // "socket://", any case when read; "" for a serial device
    bool network;        // a TCP connection to a server, `device` then its URL
    bool telnet;         // telnet framing: commands answered, data bytes escaped
    bool setsBaud;       // the line runs at the port's rate; otherwise the rate only times replies
    const char* purpose; // how help texts describe it after the form: "raw"
};

// Every kind, the serial device first.
std::span<const LineKindRow> LineKinds();
const LineKindRow& LineKindOf(LineKind kind);

// What a bare "HOST:PORT" names where a network line is expected (the port tool's find).
inline constexpr LineKind kBareHostPort = LineKind::RawSocket;

// "socket://HOST:PORT or rfc2217://HOST:PORT": the network forms, for messages.
std::string NetworkFormsText();

} // namespace qv5318
