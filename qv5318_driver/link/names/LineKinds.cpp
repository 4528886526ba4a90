/*
 * Holds the constant table of line kinds and hands out its rows, whole or by kind. The table is
 * checked at compile time, because LineKindOf uses the kind's value directly as an index.
 */
#include "LineKinds.h"

#include <iterator>

namespace qv5318 {
namespace {

// Each row's place is its LineKind's value.
constexpr LineKindRow kLineKinds[] = {
    {LineKind::Serial, "", false, false, true, "a serial device"},
    {LineKind::RawSocket, "socket://", true, false, false, "raw"},
    {LineKind::Rfc2217, "rfc2217://", true, true, true, "the rates set by RFC 2217"},
};

constexpr bool InPlace() {
    for (std::size_t i = 0; i < std::size(kLineKinds); ++i) {
        const LineKindRow& row = kLineKinds[i];
        // The second test refuses a network row without a scheme and a local row with one.
        if (static_cast<std::size_t>(row.kind) != i || row.network == (*row.scheme == '\0')) {
            return false;
        }
        // The rate of a network line is set through telnet's COM-PORT option only.
        if (row.network && row.setsBaud && !row.telnet) {
            return false;
        }
    }
    return true;
}
static_assert(InPlace(), "each kind's row sits at its LineKind's value; a network row has a "
                         "scheme, and sets the rate only over telnet");

} // namespace

std::span<const LineKindRow> LineKinds() {
    return kLineKinds;
}

// No range check: `kind` must be one of the enumerators. The reference stays valid for the whole
// program, as the table is static.
const LineKindRow& LineKindOf(LineKind kind) {
    return kLineKinds[static_cast<std::size_t>(kind)];
}

std::string NetworkFormsText() {
    std::string text;
    for (const LineKindRow& row : kLineKinds) {
        if (row.network) {
            text += (text.empty() ? "" : " or ") + std::string(row.scheme) + "HOST:PORT";
        }
    }
    return text;
}

} // namespace qv5318
