/*
 * Composes the messages for a network line that fails to open, from strings the caller has already
 * prepared. NetworkTransport picks the function by the stage that failed (lookup, connection, RFC
 * 2217 set-up) and pairs its text with a VISA status. The functions keep no state and report
 * nothing themselves. Host names and the server's own words pass through Quoted, while `where`,
 * addresses and reasons go in as they are.
 */
#include "NetworkTexts.h"

#include "DetailText.h"
#include "Messages.h"
#include "NumberText.h"

namespace qv5318 {

std::string UnknownHostText(const std::string& where, const std::string& host,
                            const std::string& reason) {
    return "The host " + Quoted(host, 40) + " of " + where +
           " is not known: check its spelling, or write its IP address. (" + reason + ")";
}

std::string NameServiceSilentText(const std::string& where, const std::string& host,
                                  const std::string& reason) {
    return "The name service did not answer for " + Quoted(host, 40) + " of " + where +
           ": check the network, or write the host's IP address. (" + reason + ")";
}

// `waitedMs` is the whole time allowed for opening the line, not a measured duration.
std::string LookupTimeoutText(const std::string& where, const std::string& host, int waitedMs) {
    return "Looking up " + Quoted(host, 40) + " of " + where + " took over " + FormatInt(waitedMs) +
           " ms: check the name service, or write the host's IP address.";
}

std::string LookupFailedText(const std::string& where, const std::string& host,
                             const std::string& reason) {
    return "Looking up " + Quoted(host, 40) + " of " + where +
           " failed: write the host's IP address. (" + reason + ")";
}

// `address` is the first one the lookup rejected, which LookUpHost hands over as its reason.
std::string NoSingleHostText(const std::string& where, const std::string& address) {
    return where + " names " + address +
           ", which is no single host (a broadcast, multicast or unspecified address): write the "
           "server's own address.";
}

// Goes through Explain with a Cause, so the wording is not all decided here.
std::string RefusedText(const std::string& where, const std::string& address) {
    return Explain(Cause::ConnectionRefused, address + " refused the connection at " + where + ".");
}

std::string UnreachableText(const std::string& where, const std::string& address,
                            const std::string& reason) {
    return where + " cannot be reached: check the network, the address and the route to " +
           address + ". (" + reason + ")";
}

// The lookup and the connection share one deadline: of 3000 ms, a lookup that took 1000 leaves
// 2000 for connecting, yet the text says 3000.
std::string ConnectTimeoutText(const std::string& where, int waitedMs) {
    return "No connection to " + where + " within " + FormatInt(waitedMs) +
           " ms: check that the server is on and reachable, and that no firewall drops it.";
}

std::string ConnectFailedText(const std::string& where, const std::string& reason) {
    return "Connecting to " + where + " failed: check the address and the server. (" + reason + ")";
}

std::string NoComPortText(const std::string& where) {
    return "The server at " + where +
           " refuses RFC 2217 (COM-PORT): for a raw port write socket://, not rfc2217://; in "
           "ser2net, use telnet(rfc2217).";
}

// `unanswered` is the first item still missing: "WILL COM-PORT-OPTION" while the option itself is
// open, later a setting such as "SET-PARITY".
std::string NegotiationSilentText(const std::string& where, int waitedMs,
                                  const std::string& unanswered) {
    return "The server at " + where + " did not take up RFC 2217 within " + FormatInt(waitedMs) +
           " ms: for a raw port write socket://, not rfc2217://. (No answer to " + unanswered +
           ".)";
}

// The whole reported line is shown because the rate may be right and another setting wrong: asked
// for 9600 baud, a server may report "9600 baud, 7 data bits, even parity, 1 stop bit".
std::string LineNotTakenText(const std::string& where, int baud, const std::string& reported) {
    return "The server at " + where + " does not set its line to " + FormatInt(baud) +
           " baud 8N1: pick a rate it allows. (It reported " + reported + ".)";
}

// `said` is the text still waiting in the input buffer, trimmed of blanks; when it is empty the
// bracketed part is dropped, so no empty quotation appears.
std::string ClosedDuringSetUpText(const std::string& where, const std::string& said) {
    return "The server at " + where +
           " closed the connection during the line's set-up: another client may hold it; close "
           "that one." +
           (said.empty() ? std::string() : " (It said " + Quoted(said, 40) + ".)");
}

} // namespace qv5318
