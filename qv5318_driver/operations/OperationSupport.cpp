#include "OperationSupport.h"

#include "Messages.h"

#include <cstdio>

namespace qv5318 {
namespace {

struct ThreadFailure {
    ViStatus status = VI_SUCCESS;
    std::string detail;
};

thread_local ThreadFailure t_lastFailure;

} // namespace

ViStatus Report(Session* session, const Outcome& outcome) {
    if (outcome.status != VI_SUCCESS && !outcome.detail.empty()) {
        try {
            t_lastFailure.status = outcome.status;
            t_lastFailure.detail = outcome.detail;
            if (session != nullptr) {
                session->RecordFailure(outcome.status, outcome.detail);
            }
        } catch (...) {
            // Out of memory for the detail: the status still tells what happened.
        }
    }
    return outcome.status;
}

std::optional<std::string> ThreadFailureDetail(ViStatus status) {
    if (t_lastFailure.status != status || t_lastFailure.detail.empty()) {
        return std::nullopt;
    }
    return t_lastFailure.detail;
}

Outcome InvalidSession(ViSession handle) {
    if (handle == VI_NULL) {
        return Explained(Cause::NoSession,
                         "Session VI_NULL is not open: a failed "
                         "QV5318_InitWithOptions or QV5318_ChannelList gives it.");
    }
    char detail[96];
    std::snprintf(detail, sizeof detail, "Session 0x%08X is not open or was closed.",
                  static_cast<unsigned>(handle));
    return Explained(Cause::NoSession, detail);
}

Outcome InvalidValue(const char* operation, std::string what) {
    return Outcome{IVI_ERROR_INVALID_VALUE, std::string(operation) + ": " + what + "."};
}

Outcome NullPointer(const char* operation, const char* parameter) {
    return Outcome{IVI_ERROR_NULL_POINTER,
                   std::string(operation) + ": " + parameter + " is a null pointer."};
}

ViStatus ReportInternal(const char* operation) noexcept {
    try {
        return Report(nullptr, Outcome{QV5318_ERROR_INTERNAL,
                                       std::string(operation) +
                                           " failed inside the driver (out of memory?)."});
    } catch (...) {
        return QV5318_ERROR_INTERNAL;
    }
}

Outcome RefusedSetting(Outcome outcome) {
    if (outcome.status == IVI_ERROR_INSTRUMENT_STATUS) {
        outcome.detail = Reword(outcome.detail, Cause::InstrumentError, Cause::RefusedSetting);
    }
    return outcome;
}

} // namespace qv5318
