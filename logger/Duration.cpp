#include "Duration.h"

#include "Text.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace qvlog {
namespace {

struct Unit {
    std::string_view name;
    std::int64_t milliseconds;
};

// Longest names first, so that "ms" is not read as "m" followed by "s".
constexpr std::array<Unit, 4> kUnits{{{"ms", 1}, {"s", 1000}, {"m", 60'000}, {"h", 3'600'000}}};

constexpr const char* kForm = "a whole number and a unit, as 500ms, 10s, 5m or 8h";

} // namespace

ParsedDuration ParseDuration(std::string_view text, Milliseconds least, Milliseconds most) {
    ParsedDuration result;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    if (digits == 0) {
        result.error = Quoted(text) + " is not a duration: write " + kForm;
        return result;
    }
    const std::string_view unitText = text.substr(digits);
    if (unitText.empty()) {
        result.error = Quoted(text) + " has no unit: write " + kForm;
        if (digits <= 9) {
            const std::string n(text);
            result.error = Quoted(text) + " has no unit: write " + n + "s for seconds (or " + n +
                           "ms, " + n + "m, " + n + "h)";
        }
        return result;
    }
    const Unit* unit = nullptr;
    for (const Unit& candidate : kUnits) {
        if (unitText == candidate.name) {
            unit = &candidate;
        }
    }
    if (unit == nullptr) {
        result.error = Quoted(text) + " is not a duration: its unit " + Quoted(unitText, 12) +
                       " is none of ms, s, m and h (write " + kForm + ")";
        return result;
    }
    std::int64_t count = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + digits, count);
    const std::int64_t limit = most.count() / unit->milliseconds + 1;
    if (ec != std::errc() || end != text.data() + digits || count > limit) {
        count = limit; // too large to hold: out of range below
    }
    const Milliseconds value(count * unit->milliseconds);
    if (value < least || value > most) {
        result.error = Quoted(text) + " is out of range: it must be from " + DurationText(least) +
                       " to " + DurationText(most);
        return result;
    }
    result.value = value;
    return result;
}

std::string DurationText(Milliseconds duration) {
    const std::int64_t ms = duration.count();
    for (auto unit = kUnits.rbegin(); unit != kUnits.rend(); ++unit) {
        if (ms != 0 && ms % unit->milliseconds == 0) {
            return std::to_string(ms / unit->milliseconds) + std::string(unit->name);
        }
    }
    return std::to_string(ms) + "ms";
}

std::string SpanText(std::chrono::nanoseconds span) {
    using namespace std::chrono;
    if (span < 0ns) {
        span = 0ns;
    }
    if (span < 1s) {
        return std::to_string(duration_cast<milliseconds>(span).count()) + " ms";
    }
    if (span < 1min) {
        // Tenths of a second, rounded, without the locale.
        const std::int64_t tenths = (duration_cast<milliseconds>(span).count() + 50) / 100;
        if (tenths < 600) {
            return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
        }
    }
    const std::int64_t seconds = duration_cast<std::chrono::seconds>(span + 500ms).count();
    if (seconds < 3600) {
        const std::int64_t rest = seconds % 60;
        return std::to_string(seconds / 60) + " min" +
               (rest != 0 ? " " + std::to_string(rest) + " s" : "");
    }
    const std::int64_t minutes = (seconds + 30) / 60;
    const std::int64_t rest = minutes % 60;
    return std::to_string(minutes / 60) + " h" +
           (rest != 0 ? " " + std::to_string(rest) + " min" : "");
}

} // namespace qvlog
