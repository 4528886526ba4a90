// How messages name a port's device: the device, then what named it.
#pragma once

#include "ResourceName.h"

#include <string>

namespace qv5318 {

// What named the port's device, for the parenthesis after it ("QV5318_ASRL1", "ASRL1's default;
// ..."); empty for a device opened by its name alone.
std::string WhatNamedIt(const PortConfig& port);

// "/dev/ttyS0 (ASRL1's default; QV5318_ASRL1=DEVICE[,BAUD] picks another)" or
// "/dev/pts/4 (QV5318_ASRL1)": where a port's device came from, for messages.
std::string DescribePort(const PortConfig& port);

} // namespace qv5318
