#include "Proof.h"

#include "NumberText.h"
#include "ReplyParser.h"

#include <mutex>
#include <random>

namespace qv5318 {
namespace {

// One generator for the process, seeded once from the system: markers of different sessions
// and programs are independent.
std::mutex g_mutex;
std::mt19937 g_generator{std::random_device{}()};

// A value from 0 to 255 for which `allowed` holds; there is always one.
template <typename Allowed> int RandomRegisterValue(Allowed allowed) {
    std::lock_guard lock(g_mutex);
    while (true) {
        const int value = std::uniform_int_distribution<int>(0, 255)(g_generator);
        if (allowed(value)) {
            return value;
        }
    }
}

} // namespace

int RandomBelow(int n) {
    std::lock_guard lock(g_mutex);
    return std::uniform_int_distribution<int>(0, n - 1)(g_generator);
}

void SeedCheckValues(unsigned seed) {
    std::lock_guard lock(g_mutex);
    g_generator.seed(seed);
}

std::string Proof::Around(std::string_view commands) const {
    if (values.empty()) {
        return std::string(commands);
    }
    std::string text = "*ESE " + FormatInt(values[0]) + ";";
    text += commands;
    text += commands.empty() ? "*ESE?" : ";*ESE?";
    for (std::size_t i = 1; i < values.size(); ++i) {
        text += ";*ESE " + FormatInt(values[i]) + ";*ESE?";
    }
    return text;
}

Proof NewMarker(const std::optional<Proof>& previous, const RegisterValues& mayHold) {
    Proof marker;
    marker.marker = true;
    const int avoidFirst = previous && !previous->values.empty() ? previous->values[0] : -1;
    // After a long run of unproven lines every value may be one the register holds: then no
    // choice can avoid them, and the first value avoids only the last marker's.
    bool anyFree = false;
    for (int v = kFirstCheckValue; v <= kLastCheckValue && !anyFree; ++v) {
        anyFree = !mayHold.test(static_cast<std::size_t>(v)) && v != avoidFirst;
    }
    marker.values.push_back(RandomRegisterValue([&](int v) {
        return v >= kFirstCheckValue && (!anyFree || !mayHold.test(static_cast<std::size_t>(v))) &&
               v != avoidFirst;
    }));
    for (std::size_t i = 1; i < kMarkerValues; ++i) {
        const int before = marker.values.back();
        marker.values.push_back(RandomRegisterValue([&](int v) { return v != before; }));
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
