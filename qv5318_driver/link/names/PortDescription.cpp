#include "PortDescription.h"

#include "DetailText.h"
#include "NumberText.h"

namespace qv5318 {

std::string WhatNamedIt(const PortConfig& port) {
    if (!port.origin.empty()) {
        return port.origin;
    }
    if (port.number == 0) {
        return "";
    }
    if (port.fromVariable) {
        return port.variable;
    }
    return "ASRL" + FormatInt(port.number) + "'s default; " + port.variable +
           "=DEVICE[,BAUD] picks another";
}

std::string DescribePort(const PortConfig& port) {
    // A long path is cut in its middle so that the reason after it still fits the message, and
    // its control bytes are escaped.
    const std::string device = Printable(port.device, 64);
    const std::string namedBy = WhatNamedIt(port);
    return namedBy.empty() ? device : device + " (" + namedBy + ")";
}

} // namespace qv5318
