/*
 * Turns the latest log row and the running counts into Prometheus text. MetricsText writes each
 * family as its HELP and TYPE lines followed by the samples, and keeps nothing between calls, so
 * the counts have to come from the caller. ScanWorked reads a row's status text to tell a scan
 * that worked from one that did not.
 */
#include "Metrics.h"

#include "LogFormat.h"

#include <cmath>

namespace qvlog {
namespace {

void Family(std::string& text, const char* name, const char* type, const char* help) {
    text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// Seconds since the epoch with the row's milliseconds, without the locale's decimal comma.
std::string SecondsText(SystemTime time) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const auto seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const auto rest = ms - seconds * 1000;
    std::string fraction = std::to_string(rest);
    // The rest is padded to three digits, or 5 s and 7 ms would read 5.7 instead of 5.007.
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(seconds) + "." + fraction;
}

} // namespace

bool ScanWorked(const LogRow& row) {
    // More text may follow after a semicolon; a longer word that starts with the same letters does
    // not count.
    return row.status == kStatusOk || row.status.starts_with(std::string(kStatusOk) + ";");
}

std::string MetricsText(const std::vector<int>& channels, const LogRow& row,
                        const ScanCounts& counts) {
    std::string text;
    Family(text, "qv5318_temperature_celsius", "gauge",
           "The last scan's reading of each channel in degrees Celsius; NaN when it has none "
           "(over range, an open thermocouple, a failed scan).");
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // The channel list decides the lines, so a row with fewer readings than channels gives NaN
        // for the rest and no series disappears.
        const std::optional<double> reading =
            i < row.readings.size() ? row.readings[i] : std::nullopt;
        text += "qv5318_temperature_celsius{channel=\"" + std::to_string(channels[i]) + "\"} " +
                (reading && std::isfinite(*reading) ? NumberText(*reading) : "NaN") + "\n";
    }
    Family(text, "qv5318_last_scan_timestamp_seconds", "gauge",
           "When the last scan started, in seconds since 1970-01-01 UTC.");
    text += "qv5318_last_scan_timestamp_seconds " + SecondsText(row.time) + "\n";
    Family(text, "qv5318_scans_total", "counter", "Scans logged since the logger started.");
    text += "qv5318_scans_total " + std::to_string(counts.scans) + "\n";
    Family(text, "qv5318_scans_failed_total", "counter",
           "Scans logged since the logger started that failed or lost the connection.");
    text += "qv5318_scans_failed_total " + std::to_string(counts.failed) + "\n";
    return text;
}

} // namespace qvlog
