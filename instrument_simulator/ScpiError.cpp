#include "ScpiError.h"

namespace qvsim {
namespace {

constexpr ScpiErrorInfo kErrors[]{
#define QVSIM_SCPI_ERROR_INFO(name, number, text) {ScpiError::name, text},
    QVSIM_SCPI_ERRORS(QVSIM_SCPI_ERROR_INFO)
#undef QVSIM_SCPI_ERROR_INFO
};

} // namespace

std::span<const ScpiErrorInfo> AllScpiErrors() {
    return kErrors;
}

std::string_view ErrorText(ScpiError error) {
    for (const ScpiErrorInfo& info : kErrors) {
        if (info.error == error) {
            return info.text;
        }
    }
    return "Unknown error";
}

} // namespace qvsim
