// The instrument's error numbers and their texts, each written once in the table below.
#pragma once

#include <span>
#include <string_view>

namespace qvsim {

// X(name, number, text) for each error the instrument queues, and None for the empty queue.
#define QVSIM_SCPI_ERRORS(X)                                                                       \
    X(None, 0, "No error")                                                                         \
    X(SyntaxError, -102, "Syntax error")                                                           \
    X(DataTypeError, -104, "Data type error")                                                      \
    X(ParameterNotAllowed, -108, "Parameter not allowed")                                          \
    X(MissingParameter, -109, "Missing parameter")                                                 \
    X(UndefinedHeader, -113, "Undefined header")                                                   \
    X(InitIgnored, -213, "Init ignored")                                                           \
    X(SettingsConflict, -221, "Settings conflict")                                                 \
    X(DataOutOfRange, -222, "Data out of range")                                                   \
    X(IllegalParameterValue, -224, "Illegal parameter value")                                      \
    X(DataCorruptOrStale, -230, "Data corrupt or stale")                                           \
    X(QueueOverflow, -350, "Queue overflow")                                                       \
    X(InputBufferOverrun, -363, "Input buffer overrun")

enum class ScpiError : int {
#define QVSIM_SCPI_ERROR_ENUM(name, number, text) name = number,
    QVSIM_SCPI_ERRORS(QVSIM_SCPI_ERROR_ENUM)
#undef QVSIM_SCPI_ERROR_ENUM
};

struct ScpiErrorInfo {
    ScpiError error;
    std::string_view text;
};

// Every entry of the table, None first.
std::span<const ScpiErrorInfo> AllScpiErrors();

std::string_view ErrorText(ScpiError error);

} // namespace qvsim
