// The one "status with its detail" type of the driver. The parts that also produce something
// (the options, a port, a channel set, an open transport) return a struct derived from it, so
// every failure reaches the caller and QV5318_error_message in the same form.
#pragma once

#include <QV5318.h>
#include <string>
#include <utility>

namespace qv5318 {

struct Outcome {
    ViStatus status = VI_SUCCESS;
    std::string detail; // for the user, when status is not VI_SUCCESS

    bool Ok() const { return status == VI_SUCCESS; }
};

} // namespace qv5318
