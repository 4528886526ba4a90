// Resource names (ASRLn::INSTR and TCPIP sockets) and the QV5318_ASRLn variable's value on
// arbitrary bytes. The input's first line is the resource name, the rest the variable's value.
#include "BaudRates.h"
#include "FuzzCheck.h"
#include "NumberText.h"
#include "ResourceName.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view name = input.substr(0, newline);

    const std::optional<int> number = qv5318::ParsePortNumber(name);
    if (number) {
        FUZZ_CHECK(*number >= 1 && *number <= 9999);
        // The canonical spelling of the same port parses back to it.
        const std::string canonical = "ASRL" + qv5318::FormatInt(*number) + "::INSTR";
        FUZZ_CHECK(qv5318::ParsePortNumber(canonical) == number);
    }

    // Every name is a serial port, a raw socket with a real port and host, or a named fault.
    const qv5318::ResourceTarget target = qv5318::ParseResourceName(name);
    if (target.Ok()) {
        FUZZ_CHECK(target.portNumber == number.value_or(0));
        if (target.portNumber == 0) {
            FUZZ_CHECK(!target.socket.address.host.empty());
            FUZZ_CHECK(target.socket.address.port >= 1 && target.socket.address.port <= 65535);
        }
    } else {
        FUZZ_CHECK(target.status == VI_ERROR_INV_RSRC_NAME && !target.detail.empty());
    }

    const int port = number.value_or(1);
    const qv5318::PortResolution byDefault = qv5318::ResolvePort(port, nullptr);
    FUZZ_CHECK(byDefault.status == VI_SUCCESS && !byDefault.port.device.empty());

    if (newline != std::string_view::npos) {
        // The variable's value comes from the environment: a C string, ending at its first NUL.
        const std::string value(input.substr(newline + 1));
        const qv5318::PortResolution resolved = qv5318::ResolvePort(port, value.c_str());
        FUZZ_CHECK(resolved.port.variable == qv5318::PortVariable(port));
        if (resolved.status == VI_SUCCESS) {
            FUZZ_CHECK(resolved.port.fromVariable);
            FUZZ_CHECK(!resolved.port.device.empty());
            FUZZ_CHECK(qv5318::IsSupportedBaud(resolved.port.baud));
            if (resolved.port.kind != qv5318::LineKind::Serial) {
                // A network line's canonical URL reads back as the same line.
                const qv5318::PortValueParse again = qv5318::ParsePortValue(resolved.port.device);
                FUZZ_CHECK(again.value && again.value->device == resolved.port.device);
                FUZZ_CHECK(again.value->address.port == resolved.port.address.port);
            }
        } else {
            FUZZ_CHECK(resolved.status == VI_ERROR_INV_RSRC_NAME);
            FUZZ_CHECK(!resolved.detail.empty());
        }
    }
    return 0;
}
