#include "Proof.h"

#include "NumberText.h"
#include "ReplyParser.h"

#include <mutex>
#include <random>

namespace qv5318 {
namespace {

int RandomRegisterValue() {
    // One generator for the process, seeded once from the system: markers of different sessions
    // and programs are independent.
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    return std::uniform_int_distribution<int>(0, 255)(generator);
}

} // namespace

std::string Proof::Text(bool alone) const {
    std::string text;
    for (const int value : values) {
        if (!text.empty() || !alone) {
            text += ';';
        }
        text += "*ESE " + FormatInt(value) + ";*ESE?";
    }
    return text;
}

Proof NewMarker(const std::optional<Proof>& previous) {
    Proof marker;
    marker.marker = true;
    for (std::size_t i = 0; i < kMarkerValues; ++i) {
        marker.values.push_back(RandomRegisterValue());
    }
    if (previous && !previous->values.empty() && marker.values[0] == previous->values[0]) {
        marker.values[0] = (marker.values[0] + 1) % 256;
    }
    return marker;
}

ProofMatch MatchProof(std::string_view reply, const Proof& proof) {
    ProofMatch match;
    const std::vector<std::string_view> fields = SplitResponseFields(reply);
    if (fields.size() < proof.values.size()) {
        return match;
    }
    const std::size_t first = fields.size() - proof.values.size();
    for (std::size_t i = 0; i < proof.values.size(); ++i) {
        const std::optional<std::int64_t> value = ParseInt(fields[first + i]);
        if (!value || *value != proof.values[i]) {
            return match;
        }
    }
    match.matched = true;
    if (first > 0) {
        // The fields before the proof, as they came (a ';' inside quotes stays theirs).
        const std::size_t end = static_cast<std::size_t>(fields[first - 1].data() - reply.data()) +
                                fields[first - 1].size();
        match.rest = std::string(reply.substr(0, end));
    }
    return match;
}

} // namespace qv5318
