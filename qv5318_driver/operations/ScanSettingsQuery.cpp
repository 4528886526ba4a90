#include "ScanSettingsQuery.h"

#include "NumberText.h"
#include "ReplyParser.h"

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace qv5318 {
namespace {

// The instrument-level settings of the scan's timing and count (ScanDuration.h).
constexpr std::array<std::string_view, 9> kScanHeaders{
    "TRIG:SOUR", "TRIG:DEL:AUTO", "TRIG:DEL", "ROUT:CHAN:DEL", "TRIG:COUN",
    "SAMP:COUN", "SAMP:SOUR",     "SAMP:TIM", "ROUT:SCAN"};

// The answer as the driver writes the setting: a whole number in NR1, a boolean as ON or OFF.
std::string AsSet(std::string_view header, std::string_view field) {
    field = TrimBlanks(field);
    if (header == "TRIG:DEL:AUTO" && (field == "1" || field == "0")) {
        return field == "1" ? "ON" : "OFF";
    }
    if (header == "ROUT:SCAN") {
        return std::string(field);
    }
    if (const std::optional<double> value = ParseReal(field)) {
        return *value == std::floor(*value) && std::fabs(*value) < 1e15
                   ? FormatInt(static_cast<std::int64_t>(*value))
                   : FormatReal(*value);
    }
    return std::string(field);
}

} // namespace

void AskMissingScanSettings(Session& s) {
    if (s.GetOptions().simulate || s.Scpi().AwaitingReply()) {
        return;
    }
    std::vector<std::string_view> missing;
    std::string line;
    for (const std::string_view header : kScanHeaders) {
        if (!s.Known().Value(header)) {
            missing.push_back(header);
            line += (line.empty() ? "" : ";:") + std::string(header) + "?";
        }
    }
    if (missing.empty()) {
        return;
    }
    QueryReply got = s.Scpi().Query(line);
    if (!got.Ok()) {
        return; // INIT meets the same line next, and says what it found
    }
    const std::vector<std::string_view> fields = SplitResponseFields(got.reply);
    if (fields.size() != missing.size()) {
        s.Scpi().LoseStep();
        return;
    }
    for (std::size_t i = 0; i < missing.size(); ++i) {
        s.Known().Record(Command{.header = missing[i], .value = AsSet(missing[i], fields[i])},
                         ChannelSet{});
    }
}

} // namespace qv5318
