// The instrument's error numbers and their texts.
#pragma once

#include <string_view>

namespace qvsim {

enum class ScpiError : int {
    None = 0,
    SyntaxError = -102,
    DataTypeError = -104,
    ParameterNotAllowed = -108,
    MissingParameter = -109,
    UndefinedHeader = -113,
    InitIgnored = -213,
    SettingsConflict = -221,
    DataOutOfRange = -222,
    IllegalParameterValue = -224,
    DataCorruptOrStale = -230,
    QueueOverflow = -350,
    InputBufferOverrun = -363,
};

std::string_view ErrorText(ScpiError error);

} // namespace qvsim
