#include "ResourceName.h"

#include "BaudRates.h"
#include "DetailText.h"
#include "NumberText.h"

namespace qv5318 {
namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

std::optional<int> ParsePortNumber(std::string_view name) {
    constexpr std::string_view kPrefix = "ASRL";
    constexpr std::string_view kSuffix = "::INSTR";
    if (!StartsWithIgnoringCase(name, kPrefix) || name.size() < kPrefix.size() + kSuffix.size()) {
        return std::nullopt;
    }
    const std::string_view tail = name.substr(name.size() - kSuffix.size());
    if (!EqualsIgnoringCase(tail, kSuffix)) {
        return std::nullopt;
    }
    const std::string_view digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (digits.empty() || digits.size() > 4 || digits.front() == '0') {
        return std::nullopt;
    }
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string PortVariable(int number) {
    return "QV5318_ASRL" + FormatInt(number);
}

PortValueParse ParsePortValue(std::string_view text) {
    PortValueParse result;
    const std::string_view value = TrimBlanks(text);
    const std::size_t comma = value.rfind(',');
    PortValue port;
    port.device = std::string(TrimBlanks(value.substr(0, comma)));
    if (port.device.empty()) {
        result.noDevice = true;
        return result;
    }
    if (comma != std::string_view::npos) {
        const std::string_view baudText = TrimBlanks(value.substr(comma + 1));
        const std::optional<std::int64_t> baud = ParseInt(baudText);
        if (!baud || !IsSupportedBaud(*baud)) {
            result.badBaud = std::string(baudText);
            return result;
        }
        port.baud = static_cast<int>(*baud);
    }
    result.value = std::move(port);
    return result;
}

PortResolution ResolvePort(int number, const char* variableValue) {
    PortResolution result;
    PortConfig& port = result.port;
    port.number = number;
    port.variable = PortVariable(number);
    if (variableValue == nullptr) {
        port.device = "/dev/ttyS" + FormatInt(number - 1);
        return result;
    }
    port.fromVariable = true;
    const PortValueParse parsed = ParsePortValue(variableValue);
    if (parsed.noDevice) {
        result.status = VI_ERROR_INV_RSRC_NAME;
        result.detail = port.variable + "=" + Quoted(TrimBlanks(variableValue)) +
                        " names no device; use DEVICE[,BAUD].";
        return result;
    }
    if (!parsed.value) {
        result.status = VI_ERROR_INV_RSRC_NAME;
        result.detail = port.variable + " gives baud rate " + Quoted(parsed.badBaud) +
                        "; use a standard rate such as 9600 or 115200.";
        return result;
    }
    port.device = parsed.value->device;
    port.baud = parsed.value->baud;
    port.replyTimeoutMs = parsed.value->replyTimeoutMs;
    return result;
}

} // namespace qv5318
