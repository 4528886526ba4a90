#include "ChartData.h"

#include "LogFormat.h"
#include "ScanSetup.h"
#include "Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qvlog {
namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

std::optional<double> Number(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> MillisecondsOf(std::string_view text) {
    const std::optional<SystemTime> time = ParseUtcText(text);
    if (!time) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch()).count();
}

bool Failed(const std::string& status) {
    return !(status == kStatusOk || status.starts_with(std::string(kStatusOk) + ";"));
}

} // namespace

ChartRow ChartRowOf(const LogRow& row) {
    ChartRow out;
    out.ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(row.time.time_since_epoch()).count();
    out.failed = Failed(row.status);
    for (const std::optional<double>& reading : row.readings) {
        out.values.push_back(reading.value_or(kNone));
    }
    if (out.failed) {
        out.status = row.status;
    }
    return out;
}

ReadLog ReadLogText(std::string_view text, const std::string& name) {
    ReadLog result;
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == text.npos ? text.npos : end - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end == text.npos ? text.size() : end + 1;
    }
    if (lines.empty()) {
        result.error = name + " is empty: there is nothing to draw";
        return result;
    }
    std::string_view first = lines.front();
    if (first.starts_with("\xEF\xBB\xBF")) {
        first.remove_prefix(3);
    }
    const FormatRow& format = FormatOfFile(first);
    const std::vector<std::string> columns = format.firstLine(first).columns;
    const std::size_t firstRow = format.firstLineIsHeader ? 1 : 0;
    const auto channels = ChannelsOfColumns(columns);
    if (!channels) {
        result.error = name + " is not a log of qv5318-log: its first line is " +
                       Quoted(first, 60) + ", not time, the channels' columns, flags and status";
        return result;
    }
    result.data.channels = *channels;
    for (std::size_t i = firstRow; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            continue;
        }
        const auto cells = format.cells(lines[i], columns);
        const auto ms = cells ? MillisecondsOf(cells->front()) : std::nullopt;
        if (!ms) {
            ++result.skipped;
            continue;
        }
        ChartRow row;
        row.ms = *ms;
        row.status = cells->back();
        row.failed = Failed(row.status);
        if (!row.failed) {
            row.status.clear();
        }
        for (std::size_t c = 0; c < channels->size(); ++c) {
            row.values.push_back(Number((*cells)[c + 1]).value_or(kNone));
        }
        result.data.rows.push_back(std::move(row));
    }
    // Appended runs follow each other; a file put together by hand may not.
    std::stable_sort(result.data.rows.begin(), result.data.rows.end(),
                     [](const ChartRow& a, const ChartRow& b) { return a.ms < b.ms; });
    return result;
}

ChartData MergeChartData(const std::vector<ChartData>& logs) {
    ChartData merged;
    for (const ChartData& log : logs) {
        for (int channel : log.channels) {
            if (std::find(merged.channels.begin(), merged.channels.end(), channel) ==
                merged.channels.end()) {
                merged.channels.push_back(channel);
            }
        }
    }
    for (const ChartData& log : logs) {
        std::vector<std::size_t> column; // where each of the log's channels goes
        for (int channel : log.channels) {
            column.push_back(static_cast<std::size_t>(
                std::find(merged.channels.begin(), merged.channels.end(), channel) -
                merged.channels.begin()));
        }
        for (const ChartRow& row : log.rows) {
            ChartRow moved = row;
            moved.values.assign(merged.channels.size(), kNone);
            for (std::size_t c = 0; c < column.size() && c < row.values.size(); ++c) {
                moved.values[column[c]] = row.values[c];
            }
            merged.rows.push_back(std::move(moved));
        }
    }
    std::stable_sort(merged.rows.begin(), merged.rows.end(),
                     [](const ChartRow& a, const ChartRow& b) { return a.ms < b.ms; });
    return merged;
}

SelectedChart SelectChartData(const ChartData& data, const ChartSelection& selection) {
    SelectedChart result;
    std::vector<std::size_t> columns;
    if (selection.channels.empty()) {
        for (std::size_t c = 0; c < data.channels.size(); ++c) {
            columns.push_back(c);
        }
    }
    for (int channel : selection.channels) {
        const auto at = std::find(data.channels.begin(), data.channels.end(), channel);
        if (at == data.channels.end()) {
            result.error = "the log has no channel " + std::to_string(channel) + " (it has " +
                           ChannelListText(data.channels) + ")";
            return result;
        }
        columns.push_back(static_cast<std::size_t>(at - data.channels.begin()));
    }
    for (std::size_t c : columns) {
        result.data.channels.push_back(data.channels[c]);
    }
    for (const ChartRow& row : data.rows) {
        if ((selection.fromMs && row.ms < *selection.fromMs) ||
            (selection.toMs && row.ms > *selection.toMs)) {
            continue;
        }
        ChartRow kept = row;
        kept.values.clear();
        for (std::size_t c : columns) {
            kept.values.push_back(c < row.values.size() ? row.values[c] : kNone);
        }
        result.data.rows.push_back(std::move(kept));
    }
    return result;
}

} // namespace qvlog
