#include "PeerTransport.h"

#include <gtest/gtest.h>

namespace driver_test {

std::unique_ptr<qv5318::SerialTransport> OpenSerialOn(const PtyPeer& peer, int baud) {
    qv5318::PortConfig port;
    port.number = 1;
    port.device = peer.DevicePath();
    port.baud = baud;
    port.variable = "QV5318_ASRL1";
    port.fromVariable = true;
    auto opened = qv5318::SerialTransport::Open(port);
    EXPECT_EQ(opened.status, VI_SUCCESS) << opened.detail;
    return std::move(opened.transport);
}

} // namespace driver_test
