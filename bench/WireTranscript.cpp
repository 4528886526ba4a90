#include "WireTranscript.h"

#include <fstream>
#include <sstream>

namespace pyrova_bench {
namespace {

// Bytes the escaped text of an entry stands for.
std::size_t UnescapedLength(std::string_view text) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++length) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'x') {
            i += 4;
        } else if (text[i] == '\\') {
            i += 2;
        } else {
            ++i;
        }
    }
    return length;
}

} // namespace

std::vector<WireEntry> ParseTranscript(std::string_view text) {
    std::vector<WireEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            break; // an entry still being written
        }
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() < 2 || line[1] != ' ' || (line[0] != '>' && line[0] != '<')) {
            continue;
        }
        const std::string_view body = line.substr(2);
        entries.push_back({line[0] == '>', UnescapedLength(body) + 1, std::string(body)});
    }
    return entries;
}

WireTraffic TrafficOfLines(const std::vector<WireEntry>& entries, std::size_t firstLine,
                           std::size_t lastLine) {
    WireTraffic traffic;
    std::size_t line = 0; // received lines seen so far
    for (const WireEntry& entry : entries) {
        if (entry.received) {
            ++line;
        }
        // A reply belongs to the line received last before it.
        if (line <= firstLine || line > lastLine) {
            continue;
        }
        if (entry.received) {
            traffic.bytesOut += entry.bytes;
            ++traffic.lines;
        } else {
            traffic.bytesIn += entry.bytes;
            ++traffic.roundTrips;
        }
    }
    return traffic;
}

std::size_t ReceivedLineCount(const std::vector<WireEntry>& entries) {
    std::size_t count = 0;
    for (const WireEntry& entry : entries) {
        count += entry.received ? 1 : 0;
    }
    return count;
}

std::vector<WireEntry> EntriesOfLines(const std::vector<WireEntry>& entries, std::size_t firstLine,
                                      std::size_t lastLine) {
    std::vector<WireEntry> chosen;
    std::size_t line = 0;
    for (const WireEntry& entry : entries) {
        line += entry.received ? 1 : 0;
        if (line > firstLine && line <= lastLine) {
            chosen.push_back(entry);
        }
    }
    return chosen;
}

double WireLimitSeconds(const std::vector<WireEntry>& entries, double baud, double scanSeconds) {
    double seconds = 0.0;
    double scanEnds = 0.0;     // when the latest scan is done
    bool waitsForScan = false; // the line being answered waits for the scan
    for (const WireEntry& entry : entries) {
        if (entry.received) {
            seconds += static_cast<double>(entry.bytes) * 10.0 / baud;
            const std::string_view text = entry.text;
            // INIT at the line's start, or after the check value the driver sets first.
            if (text.rfind("INIT", 0) == 0 || text.find(";INIT") != std::string_view::npos) {
                scanEnds = seconds + scanSeconds;
            }
            waitsForScan = text.find("FETC?") != std::string_view::npos ||
                           text.find("*OPC?") != std::string_view::npos;
        } else {
            if (waitsForScan && seconds < scanEnds) {
                seconds = scanEnds;
            }
            seconds += static_cast<double>(entry.bytes) * 10.0 / baud;
        }
    }
    return seconds;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace pyrova_bench
