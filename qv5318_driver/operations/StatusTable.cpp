/*
 * Holds the fixed table that links each known status code to its identifier and its message, and
 * answers lookups on it. FindStatus searches the table, and StatusText builds on that search,
 * composing a text of its own when nothing matches. The table is constant and has static storage,
 * so the spans and pointers handed out stay valid and need no release.
 */
#include "StatusTable.h"

#include <array>
#include <cstdio>

namespace qv5318 {
namespace {

// The # operator takes the argument as it is spelled, before macro expansion, so the name field
// holds the identifier even where the code is itself a macro. The code field gets the expanded
// value.
#define QV5318_STATUS(code, text)                                                                  \
    StatusInfo {                                                                                   \
        code, #code, text                                                                          \
    }

// The array size is deduced from the entries, so adding a status means adding one line here. Keep
// codes distinct: the lookup stops at the first match, and a second entry with the same code would
// never be found.
constexpr std::array kStatuses{
    QV5318_STATUS(VI_SUCCESS, "Operation completed successfully."),
    QV5318_STATUS(VI_ERROR_INV_OBJECT, "The given session or object reference is invalid."),
    QV5318_STATUS(VI_ERROR_RSRC_NFOUND,
                  "Insufficient location information or resource not present in the system."),
    QV5318_STATUS(VI_ERROR_INV_RSRC_NAME, "Invalid resource reference specified. Parsing error."),
    QV5318_STATUS(VI_ERROR_TMO, "Timeout expired before operation completed."),
    QV5318_STATUS(VI_ERROR_IO, "An unknown I/O error occurred during transfer."),
    QV5318_STATUS(VI_ERROR_RSRC_BUSY,
                  "The resource is valid, but VISA cannot currently access it."),
    QV5318_STATUS(VI_ERROR_CONN_LOST, "The I/O connection for the given session has been lost."),
    QV5318_STATUS(IVI_ERROR_INSTRUMENT_STATUS, "Instrument error detected."),
    QV5318_STATUS(IVI_ERROR_INVALID_ATTRIBUTE, "Attribute ID not recognized."),
    QV5318_STATUS(IVI_ERROR_INVALID_VALUE, "Invalid value for function, parameter."),
    QV5318_STATUS(IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED,
                  "Does not support this class-compliant feature: attribute."),
    QV5318_STATUS(IVI_ERROR_NOT_INITIALIZED,
                  "A connection to the instrument has not been established."),
    QV5318_STATUS(IVI_ERROR_UNKNOWN_CHANNEL_NAME, "Unknown channel name."),
    QV5318_STATUS(IVI_ERROR_MISSING_OPTION_NAME, "The option string is missing an option name."),
    QV5318_STATUS(IVI_ERROR_MISSING_OPTION_VALUE, "The option string is missing an option value."),
    QV5318_STATUS(IVI_ERROR_BAD_OPTION_NAME, "The option name in the option string is unknown."),
    QV5318_STATUS(IVI_ERROR_BAD_OPTION_VALUE, "The option value in the option string is unknown."),
    QV5318_STATUS(IVI_ERROR_NULL_POINTER, "Null pointer passed for function, parameter."),
    QV5318_STATUS(IVI_ERROR_UNEXPECTED_RESPONSE, "Unexpected response from instrument."),
    QV5318_STATUS(IVI_ERROR_ID_QUERY_FAILED, "Instrument ID query failed."),
    QV5318_STATUS(IVI_ERROR_RESET_FAILED, "Instrument reset failed."),
    QV5318_STATUS(IVI_ERROR_RESOURCE_UNKNOWN, "Unknown resource."),
    QV5318_STATUS(IVIDMM_ERROR_MAX_TIME_EXCEEDED, "Max time exceeded."),
    QV5318_STATUS(IVI_WARN_NSUP_ID_QUERY, "ID Query is not supported by this instrument."),
    QV5318_STATUS(IVI_WARN_NSUP_RESET, "Reset is not supported by this instrument."),
    QV5318_STATUS(IVIDMM_WARN_OVER_RANGE, "Over range."),
    QV5318_STATUS(QV5318_ERROR_ATTRIBUTE_TYPE_MISMATCH,
                  "The attribute's type does not match the function that set it."),
    QV5318_STATUS(QV5318_ERROR_INTERNAL, "Internal driver error."),
};

#undef QV5318_STATUS

} // namespace

std::span<const StatusInfo> AllStatuses() {
    return kStatuses;
}

const StatusInfo* FindStatus(ViStatus code) {
    for (const StatusInfo& info : kStatuses) {
        if (info.code == code) {
            return &info;
        }
    }
    return nullptr;
}

std::string StatusText(ViStatus code) {
    if (const StatusInfo* info = FindStatus(code)) {
        return info->text;
    }
    // The longest result fits the buffer: 8 hex digits and a decimal of up to 11 characters, sign
    // included, give 45 characters plus the terminator. The unsigned cast shows a negative code as
    // its 32-bit pattern, so an unknown -1 reads "0xFFFFFFFF (-1)".
    char text[64];
    std::snprintf(text, sizeof text, "Unknown status code 0x%08X (%d).",
                  static_cast<unsigned>(code), static_cast<int>(code));
    // The return type copies the local buffer into a std::string, so nothing points at it after
    // the return.
    return text;
}

} // namespace qv5318
