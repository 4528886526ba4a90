// The driver's option string parser on arbitrary bytes: every input gives one of the four
// option statuses with a reason, or options the rest of the driver can rely on.
#include "FuzzCheck.h"
#include "Options.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool IsOptionStatus(ViStatus status) {
    return status == IVI_ERROR_MISSING_OPTION_NAME || status == IVI_ERROR_MISSING_OPTION_VALUE ||
           status == IVI_ERROR_BAD_OPTION_NAME || status == IVI_ERROR_BAD_OPTION_VALUE;
}

void CheckParse(const qv5318::OptionsParse& parsed) {
    if (parsed.status == VI_SUCCESS) {
        FUZZ_CHECK(parsed.detail.empty());
        FUZZ_CHECK(parsed.options.driverSetup.timeoutMs >= 1);
        FUZZ_CHECK(parsed.options.driverSetup.timeoutMs <= qv5318::kMaxTimeoutMs);
    } else {
        FUZZ_CHECK(IsOptionStatus(parsed.status));
        FUZZ_CHECK(!parsed.detail.empty()); // the user's message must say what was wrong
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qv5318::OptionsParse parsed = qv5318::ParseOptions(text);
    CheckParse(parsed);

    // The same text again gives the same answer: the parser keeps no state between calls.
    const qv5318::OptionsParse again = qv5318::ParseOptions(text);
    FUZZ_CHECK(again.status == parsed.status && again.detail == parsed.detail);

    // DriverSetup's value on its own, as it follows "DriverSetup=".
    CheckParse(qv5318::ParseDriverSetup(text, qv5318::Options{}));
    return 0;
}
