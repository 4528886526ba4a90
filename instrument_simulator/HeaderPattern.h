// Command headers as the command table writes them ("[SENSe:]TEMPerature:TCouple:TYPE",
// "INITiate[:IMMediate]") and matching received header nodes against them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvsim {

struct PatternNode {
    std::string mnemonic;
    bool optional = false;
};

class HeaderPattern {
public:
    explicit HeaderPattern(std::string_view pattern);

    struct Match {
        bool matched = false;
        // The pattern's last node was written, not left out: the header's node (the current
        // path for relative headers after it) is then everything before that last node.
        bool leafWritten = false;
    };
    Match MatchNodes(const std::vector<std::string>& nodes) const;

private:
    bool MatchFrom(std::size_t patternIndex, const std::vector<std::string>& nodes,
                   std::size_t nodeIndex, bool& leafWritten) const;

    std::vector<PatternNode> m_nodes;
};

} // namespace qvsim
