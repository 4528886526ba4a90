// Telnet's command bytes (RFC 854) and a way to write them, for the tests' scripted servers and
// byte tables.
#pragma once

#include <initializer_list>
#include <string>

namespace network_test {

inline constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, NOP = 241,
                     SE = 240;

// The bytes of `values`, each 0 to 255.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int value : values) {
        out += static_cast<char>(value);
    }
    return out;
}

} // namespace network_test
