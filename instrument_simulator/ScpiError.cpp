#include "ScpiError.h"

namespace qvsim {

std::string_view ErrorText(ScpiError error) {
    switch (error) {
    case ScpiError::None:
        return "No error";
    case ScpiError::SyntaxError:
        return "Syntax error";
    case ScpiError::DataTypeError:
        return "Data type error";
    case ScpiError::ParameterNotAllowed:
        return "Parameter not allowed";
    case ScpiError::MissingParameter:
        return "Missing parameter";
    case ScpiError::UndefinedHeader:
        return "Undefined header";
    case ScpiError::InitIgnored:
        return "Init ignored";
    case ScpiError::SettingsConflict:
        return "Settings conflict";
    case ScpiError::DataOutOfRange:
        return "Data out of range";
    case ScpiError::IllegalParameterValue:
        return "Illegal parameter value";
    case ScpiError::DataCorruptOrStale:
        return "Data corrupt or stale";
    case ScpiError::QueueOverflow:
        return "Queue overflow";
    case ScpiError::InputBufferOverrun:
        return "Input buffer overrun";
    }
    return "Unknown error";
}

} // namespace qvsim
