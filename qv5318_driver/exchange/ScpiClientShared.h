// Small helpers the parts of ScpiClient share (ScpiClient*.cpp).
#pragma once

#include "NumberText.h"
#include "Proof.h"
#include "Transport.h"

#include <chrono>
#include <string>

namespace qv5318 {

// A proof's check values, "12,200", for the trace and messages.
inline std::string ValuesText(const Proof& proof) {
    std::string text;
    for (const int value : proof.values) {
        text += (text.empty() ? "" : ",") + FormatInt(value);
    }
    return text;
}

inline int MsBetween(Clock::time_point from, Clock::time_point to) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

} // namespace qv5318
