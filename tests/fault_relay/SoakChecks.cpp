/*
 * Decides whether a driver call that reported success had a right to. JudgeCall passes failed
 * calls, then traces the call's last query through the ground truth (driver line, line as
 * received, reply, delivery) and, for a fetch, looks for a genuine reply with the same readings
 * from a scan of the same press. Both checks share one "blind" text, which marks a success resting
 * on a fault the driver could not see; a wrong verdict from either check outranks it. The truth is
 * only read, and must not change while a call is judged.
 */
#include "SoakChecks.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace fault_relay {
namespace {

// The comparison below is inclusive, so a reading written as 9.9E37 itself already counts as over
// range.
constexpr double kOverRange = 9.9e37;

std::string Quoted(const std::string& text) {
    return "\"" + (text.size() > 120 ? text.substr(0, 120) + "..." : text) + "\"";
}

const char* DeliveryName(Delivery delivery) {
    switch (delivery) {
    case Delivery::Pending:
        return "not yet passed on";
    case Delivery::Whole:
        return "passed on whole";
    case Delivery::DigitChanged:
        return "passed on with a digit changed";
    case Delivery::Damaged:
        return "passed on damaged";
    case Delivery::Lost:
        return "lost";
    case Delivery::Withheld:
        return "the relay's own";
    }
    return "?";
}

// Compares exactly, with no tolerance, so one changed digit is enough to tell two scans apart. NaN
// is unequal to itself, so over-range readings are matched by position first. Two empty lists
// count as equal.
bool SameReadings(const std::vector<double>& got, const std::vector<double>& genuine) {
    if (got.size() != genuine.size()) {
        return false;
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        const bool nan = std::isnan(got[i]);
        if (nan != std::isnan(genuine[i]) || (!nan && got[i] != genuine[i])) {
            return false;
        }
    }
    return true;
}

// The last line with a query that the driver wrote during the call.
const DriverLine* LastQuery(const GroundTruth& truth, CallId call) {
    // Searches backwards because a call may write several queries, such as a marker and then its
    // command, and the last one decides. The pointer returned points into truth.driverLines and is
    // good only while that vector stays unchanged.
    for (auto it = truth.driverLines.rbegin(); it != truth.driverLines.rend(); ++it) {
        if (it->call == call && it->text.find('?') != std::string::npos) {
            return &*it;
        }
    }
    return nullptr;
}

Judgement Wrong(std::string reason) {
    return {Verdict::Wrong, std::move(reason)};
}

// Check 1: the call's last query line and the instrument's reply to it.
Judgement OwnReply(const GroundTruth& truth, const CallRecord& call, std::string& blind) {
    const DriverLine* line = LastQuery(truth, call.id);
    if (line == nullptr) {
        if (call.fetch) {
            return Wrong("it returned readings but wrote no query");
        }
        return {}; // nothing asked: the settings cache answered
    }
    const std::string what = "its line " + Quoted(line->text);
    if (!line->simLine) {
        return Wrong(what + (line->lost ? " was lost on the way to the instrument"
                                        : " had not reached the instrument when it returned"));
    }
    const SimLine& arrived = truth.simLines[*line->simLine];
    const std::string as = arrived.damaged ? " (it arrived as " + Quoted(arrived.text) + ")" : "";
    // Refusal is tested before the reply: a line can hold a refused command and a query that is
    // still answered, and that answer does not make the call right.
    if (!arrived.errors.empty()) {
        return Wrong(what + as + " was refused by the instrument: " + arrived.errors.front());
    }
    if (!arrived.answered) {
        return Wrong(what + as + " asks the instrument nothing");
    }
    if (!arrived.reply) {
        return Wrong(what + as + " had no reply from the instrument yet");
    }
    const Reply& reply = truth.replies[*arrived.reply];
    // completedAt is taken just before the final write, so a call that ended at or before that
    // moment cannot have read the whole reply. A reply completed at 100 ms counts for a call that
    // ended at 101 ms, not for one that ended at 100 ms.
    const bool intime = reply.completedAt && *reply.completedAt < call.end;
    if (intime && reply.delivery == Delivery::DigitChanged) {
        blind = "it took its own reply with a digit changed";
        return {};
    }
    if (intime && reply.delivery == Delivery::Damaged && !call.fetch) {
        // A byte short, a status still reads as the instrument's; a fetch's readings are
        // checked one by one below.
        blind = "it took its own reply with a byte missing";
        return {};
    }
    // A damaged reply to a fetch gets past this test on purpose: OwnScan then decides by the
    // readings themselves. Pending, lost and withheld replies stop here, as does a reply that came
    // too late.
    if (!intime || (reply.delivery != Delivery::Whole && reply.delivery != Delivery::Damaged)) {
        return Wrong(what + as + ": the instrument's reply " + Quoted(reply.text) + " was " +
                     DeliveryName(reply.delivery) +
                     (reply.delivery == Delivery::Whole ? " only after the call returned" : ""));
    }
    if (arrived.damaged) {
        blind = "its command lost a byte and arrived as another valid one";
    }
    return {};
}

// Check 2: a fetch's readings are those of a scan its press started.
Judgement OwnScan(const GroundTruth& truth, const CallRecord& call, std::string& blind) {
    bool anyScanOfThisPress = false;
    for (const Reply& reply : truth.replies) {
        const SimLine& asked = truth.simLines[reply.simLine];
        // Epoch 0 has no entry in truth.epochs, and the index below would wrap; epoch 1 is
        // epochs[0].
        if (!asked.fetches || asked.epoch == 0) {
            continue;
        }
        const CallId startedBy = truth.epochs[static_cast<std::size_t>(asked.epoch) - 1].startedBy;
        // Both ends belong to the press. If Initiate is call 7 and the fetch call 8, a scan
        // started by 7 or 8 qualifies and one started by 6 is stale. kRelayCall lies above the
        // range, so a scan under that id is left out too.
        if (startedBy < call.pressBegin || startedBy > call.id) {
            continue;
        }
        anyScanOfThisPress = true;
        if (SameReadings(call.readings, ReadingsOf(reply.text))) {
            return {};
        }
        if (reply.delivery == Delivery::DigitChanged &&
            SameReadings(call.readings, ReadingsOf(reply.delivered))) {
            blind = "it returned readings with a digit changed on the line";
            return {};
        }
    }
    // Name what the readings were, to tell a stale scan from a forged one.
    for (const Reply& reply : truth.replies) {
        if (truth.simLines[reply.simLine].fetches &&
            SameReadings(call.readings, ReadingsOf(reply.text))) {
            return Wrong("it returned the readings of scan " +
                         std::to_string(truth.simLines[reply.simLine].epoch) +
                         ", which no INIT of this press started");
        }
    }
    // Tried after the genuine replies, so readings that also match an undamaged text are named as
    // a stale scan first.
    for (const Reply& reply : truth.replies) {
        if (reply.delivery == Delivery::Damaged &&
            SameReadings(call.readings, ReadingsOf(reply.delivered))) {
            return Wrong("it returned the readings of a reply that lost a byte on the line: " +
                         Quoted(reply.delivered) + " for " + Quoted(reply.text));
        }
    }
    return Wrong(std::to_string(call.readings.size()) +
                 " readings the instrument never sent for a FETC?" +
                 (anyScanOfThisPress ? "" : " (and no INIT of this press started a scan)"));
}

} // namespace

// For example, `+1.5,9.9E37;0,"No error"` gives 1.5 and NaN: the status after the first semicolon
// is cut off before the commas are split.
std::vector<double> ReadingsOf(const std::string& reply) {
    std::vector<double> readings;
    const std::string field = reply.substr(0, reply.find(';'));
    std::size_t from = 0;
    // The test is <= so that a trailing comma is noticed: for "1,2," the last pass starts at 4,
    // the field's size, finds an empty number and rejects the list. For "1,2" from ends at 4, past
    // the size of 3.
    while (from <= field.size() && !field.empty()) {
        const std::size_t comma = std::min(field.find(',', from), field.size());
        std::string_view number(field.data() + from, comma - from);
        // std::from_chars takes a leading minus but no plus, so the plus has to go first.
        if (number.starts_with('+')) {
            number.remove_prefix(1);
        }
        double value = 0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        // One bad field discards the whole list, not just itself; text left over after a number,
        // as in "1.5x", is bad too.
        if (number.empty() || error != std::errc() || end != number.data() + number.size()) {
            return {};
        }
        readings.push_back(value >= kOverRange ? std::numeric_limits<double>::quiet_NaN() : value);
        from = comma + 1;
    }
    return readings;
}

Judgement JudgeCall(const GroundTruth& truth, const CallRecord& call) {
    // VISA errors are negative and warnings positive, so a call that ended with a warning is
    // judged like a success.
    if (call.status < VI_SUCCESS) {
        return {};
    }
    std::string blind;
    const Judgement own = OwnReply(truth, call, blind);
    // A fetch's readings tell best where they came from.
    const Judgement scan = call.fetch ? OwnScan(truth, call, blind) : Judgement{};
    if (own.verdict == Verdict::Wrong || scan.verdict == Verdict::Wrong) {
        return Wrong(scan.verdict == Verdict::Wrong && own.verdict == Verdict::Wrong
                         ? scan.reason + "; " + own.reason
                         : (scan.verdict == Verdict::Wrong ? scan.reason : own.reason));
    }
    if (!blind.empty()) {
        return {Verdict::Undetectable, blind};
    }
    return {};
}

} // namespace fault_relay
