#include "Identity.h"

#include "NumberText.h"

#include <algorithm>

namespace qv5318 {

std::optional<Identity> ParseIdentity(std::string_view reply) {
    std::string fields[4];
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = reply.find(',', start);
        if (count == 4) {
            return std::nullopt;
        }
        fields[count++] = std::string(TrimBlanks(
            reply.substr(start, comma == std::string_view::npos ? reply.npos : comma - start)));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    if (count != 4) {
        return std::nullopt;
    }
    return Identity{fields[0], fields[1], fields[2], fields[3]};
}

bool IsGarbled(std::string_view reply) {
    return std::any_of(reply.begin(), reply.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\r') || byte >= 0x7F;
    });
}

bool IsTelnetNegotiation(std::string_view reply) {
    return reply.size() >= 2 && static_cast<unsigned char>(reply[0]) == 0xFF &&
           static_cast<unsigned char>(reply[1]) >= 0xFB;
}

} // namespace qv5318
