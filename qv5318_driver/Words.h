// The SCPI words that stand for the driver's enumerated values.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace qv5318 {

struct Word {
    int value;
    std::string_view text;
};

inline std::optional<std::string_view> WordFor(std::span<const Word> words, int value) {
    for (const Word& word : words) {
        if (word.value == value) {
            return word.text;
        }
    }
    return std::nullopt;
}

} // namespace qv5318
