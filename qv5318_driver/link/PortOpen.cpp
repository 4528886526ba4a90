#include "PortOpen.h"

#include "NetworkTransport.h"
#include "SerialTransport.h"

namespace qv5318 {
namespace {

template <typename Opened> LineOpen FromOpened(Opened opened, std::string message) {
    LineOpen line;
    line.message = message.empty() ? opened.detail : std::move(message);
    static_cast<Outcome&>(line) = Outcome{opened.status, std::move(opened.detail)};
    line.transport = std::move(opened.transport);
    return line;
}

} // namespace

LineOpen OpenLine(const PortConfig& port, std::chrono::milliseconds connectWait) {
    switch (port.kind) {
    case LineKind::RawSocket:
    case LineKind::Rfc2217:
        return FromOpened(NetworkTransport::Open(port, connectWait), {});
    case LineKind::Serial:
        break;
    }
    SerialOpen opened = SerialTransport::Open(port);
    std::string message = std::move(opened.message);
    return FromOpened(std::move(opened), std::move(message));
}

} // namespace qv5318
