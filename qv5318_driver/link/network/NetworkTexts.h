// What the driver says when a network line cannot be opened, one small function per case. Each
// says what happened, then what to do, then the detail. `where` is the line as DescribePort
// gives it: "socket://lab-pi:4001 (ASRL1 in ~/.config/qv5318/ports.conf, line 2)".
#pragma once

#include <string>

namespace qv5318 {

std::string UnknownHostText(const std::string& where, const std::string& host,
                            const std::string& reason);
std::string NameServiceSilentText(const std::string& where, const std::string& host,
                                  const std::string& reason);
std::string LookupTimeoutText(const std::string& where, const std::string& host, int waitedMs);
std::string LookupFailedText(const std::string& where, const std::string& host,
                             const std::string& reason);
std::string NoSingleHostText(const std::string& where, const std::string& address);

std::string RefusedText(const std::string& where, const std::string& address);
std::string UnreachableText(const std::string& where, const std::string& address,
                            const std::string& reason);
std::string ConnectTimeoutText(const std::string& where, int waitedMs);
std::string ConnectFailedText(const std::string& where, const std::string& reason);

// RFC 2217: the server refuses the COM-PORT option, does not answer in time, sets the line
// otherwise than asked, or closes the connection during it.
std::string NoComPortText(const std::string& where);
std::string NegotiationSilentText(const std::string& where, int waitedMs,
                                  const std::string& unanswered);
std::string LineNotTakenText(const std::string& where, int baud, const std::string& reported);
std::string ClosedDuringSetUpText(const std::string& where, const std::string& said);

} // namespace qv5318
