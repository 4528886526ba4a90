#include "PortOpen.h"

#include "NetworkTransport.h"
#include "SerialTransport.h"

namespace qv5318 {
namespace {

template <typename Opened> LineOpen FromOpened(Opened opened) {
    LineOpen line;
    static_cast<Outcome&>(line) = Outcome{opened.status, std::move(opened.detail)};
    line.transport = std::move(opened.transport);
    return line;
}

} // namespace

LineOpen OpenLine(const PortConfig& port, std::chrono::milliseconds connectWait) {
    switch (port.kind) {
    case LineKind::RawSocket:
    case LineKind::Rfc2217:
        return FromOpened(NetworkTransport::Open(port, connectWait));
    case LineKind::Serial:
        break;
    }
    return FromOpened(SerialTransport::Open(port));
}

} // namespace qv5318
