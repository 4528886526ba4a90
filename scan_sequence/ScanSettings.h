// The fixed values of the one scan Pyrova runs.
#pragma once

#include "QV5318.h"

namespace scan_settings {

inline constexpr const char* kResourceName = "ASRL1::INSTR";
inline constexpr const char* kOptionString = "Simulate=0,RangeCheck=1,QueryInstrStatus=1,Cache=1";
inline constexpr int kOptionBufferSize = 256;
inline constexpr ViBoolean kIdQuery = VI_TRUE;
inline constexpr ViBoolean kReset = VI_TRUE;

// The scan's channels: the first ten of the card, in the unit Setup Scan sets.
inline constexpr const char* kChannelList = "101:110";
inline constexpr int kScanFirstChannel = 101;
inline constexpr int kScanLastChannel = 110;
inline constexpr const char* kReadingUnit = "\u00B0C";

inline constexpr ViInt32 kFetchMaxTimeMs = 60000;

} // namespace scan_settings
