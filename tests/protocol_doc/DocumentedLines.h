// Lines that went over the line against the lines docs/protocol.md documents: the one
// comparison every test of what the driver sends goes through. A documented line may hold
// placeholders such as `<a>` for values the driver chooses for each line.
#pragma once

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace protocol_doc {
namespace detail {

inline bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of the placeholder "<name>" at the start of `text`, or 0 when it starts with none.
inline std::size_t PlaceholderLength(std::string_view text) {
    if (text.empty() || text.front() != '<') {
        return 0;
    }
    const std::size_t close = text.find('>');
    if (close == std::string_view::npos || close < 2 ||
        !std::all_of(text.begin() + 1, text.begin() + static_cast<std::ptrdiff_t>(close),
                     IsNameChar)) {
        return 0;
    }
    return close + 1;
}

inline bool LineMatches(std::string_view documented, std::string_view received) {
    std::map<std::string, std::string, std::less<>> values;
    while (!documented.empty()) {
        const std::size_t placeholder = PlaceholderLength(documented);
        if (placeholder == 0) {
            if (received.empty() || received.front() != documented.front()) {
                return false;
            }
            documented.remove_prefix(1);
            received.remove_prefix(1);
            continue;
        }
        const std::string name(documented.substr(1, placeholder - 2));
        documented.remove_prefix(placeholder);
        const std::size_t end =
            documented.empty() ? received.size() : received.find(documented.front());
        if (end == 0 || end == std::string_view::npos) {
            return false;
        }
        const auto [seen, first] = values.emplace(name, received.substr(0, end));
        if (!first && seen->second != received.substr(0, end)) {
            return false;
        }
        received.remove_prefix(end);
    }
    return received.empty();
}

} // namespace detail

// Success when `received` are the `documented` lines, one for one. A `<name>` in a documented
// line (letters, digits, '_') stands for a value of one or more characters, up to the
// character that follows the placeholder in the documented line, or the line's end; a name
// used twice in one line stands for the same value both times. Everything else is compared
// exactly. The failure names the first line that differs.
inline testing::AssertionResult SameLines(const std::vector<std::string>& documented,
                                          const std::vector<std::string>& received) {
    const std::size_t common = std::min(documented.size(), received.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!detail::LineMatches(documented[i], received[i])) {
            return testing::AssertionFailure()
                   << "line " << i + 1 << " differs: documented \"" << documented[i]
                   << "\", received \"" << received[i] << "\"";
        }
    }
    if (documented.size() != received.size()) {
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << documented.size() << " lines documented, " << received.size() << " received; ";
        if (received.size() > common) {
            failure << "the first extra line received: \"" << received[common] << "\"";
        } else {
            failure << "the first one missing: \"" << documented[common] << "\"";
        }
        return failure;
    }
    return testing::AssertionSuccess();
}

} // namespace protocol_doc
