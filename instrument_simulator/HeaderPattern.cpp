#include "HeaderPattern.h"

#include "ScpiText.h"

namespace qvsim {

HeaderPattern::HeaderPattern(std::string_view pattern) {
    std::size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] == ':') {
            ++i;
            continue;
        }
        PatternNode node;
        std::size_t end = 0;
        if (pattern[i] == '[') {
            node.optional = true;
            end = pattern.find(']', i);
            std::string_view inside = pattern.substr(i + 1, end - i - 1);
            while (!inside.empty() && inside.front() == ':') {
                inside.remove_prefix(1);
            }
            while (!inside.empty() && inside.back() == ':') {
                inside.remove_suffix(1);
            }
            node.mnemonic = std::string(inside);
            ++end;
        } else {
            end = pattern.find_first_of(":[", i);
            if (end == std::string_view::npos) {
                end = pattern.size();
            }
            node.mnemonic = std::string(pattern.substr(i, end - i));
        }
        m_nodes.push_back(std::move(node));
        i = end;
    }
}

HeaderPattern::Match HeaderPattern::MatchNodes(const std::vector<std::string>& nodes) const {
    Match match;
    match.matched = MatchFrom(0, nodes, 0, match.leafWritten);
    return match;
}

// Tries each node as written before leaving an optional one out, so the longest reading of
// the header wins.
bool HeaderPattern::MatchFrom(std::size_t patternIndex, const std::vector<std::string>& nodes,
                              std::size_t nodeIndex, bool& leafWritten) const {
    if (patternIndex == m_nodes.size()) {
        return nodeIndex == nodes.size();
    }
    const PatternNode& node = m_nodes[patternIndex];
    const bool isLeaf = patternIndex + 1 == m_nodes.size();
    if (nodeIndex < nodes.size() && MatchesMnemonic(node.mnemonic, nodes[nodeIndex]) &&
        MatchFrom(patternIndex + 1, nodes, nodeIndex + 1, leafWritten)) {
        if (isLeaf) {
            leafWritten = true;
        }
        return true;
    }
    if (node.optional && MatchFrom(patternIndex + 1, nodes, nodeIndex, leafWritten)) {
        if (isLeaf) {
            leafWritten = false;
        }
        return true;
    }
    return false;
}

} // namespace qvsim
