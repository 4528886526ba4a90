#include "ScanSettingsQuery.h"

#include "NumberText.h"
#include "ReplyParser.h"

#include <algorithm>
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
    if (s.GetOptions().simulate || s.Scpi().AwaitingReply() || s.ScanSettingsUnanswered()) {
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
    const std::vector<std::string_view> fields =
        got.Ok() ? SplitResponseFields(got.reply) : std::vector<std::string_view>{};
    const bool whole = fields.size() == missing.size() &&
                       std::none_of(fields.begin(), fields.end(),
                                    [](std::string_view f) { return TrimBlanks(f).empty(); });
    if (got.Ok() && whole) {
        for (std::size_t i = 0; i < missing.size(); ++i) {
            s.Known().Record(Command{.header = missing[i], .value = AsSet(missing[i], fields[i])},
                             ChannelSet{});
        }
        return;
    }
    const bool answered = got.Ok() || got.status == IVI_ERROR_INSTRUMENT_STATUS ||
                          got.status == IVI_ERROR_UNEXPECTED_RESPONSE ||
                          (got.status == VI_ERROR_TMO && s.Scpi().AnswersAtOnce(line));
    if (!answered) {
        return; // the link failed or the instrument is silent: INIT meets the same, and says so
    }
    // A field missing or no reply at all: the instrument lacks one of the headers (it refused
    // it during Setup Scan too) and queued an error, or dropped the rest of the line. The scan
    // goes on with its duration unknown; the queue is cleared so that INIT is not blamed for
    // this query's error, and the query is not sent again in this session.
    s.ScanSettingsUnanswered() = true;
    if (got.Ok()) {
        s.Scpi().LoseStep();
    }
    (void)s.Scpi().Query("*CLS"); // INIT's own line says what it finds, if this fails
}

} // namespace qv5318
