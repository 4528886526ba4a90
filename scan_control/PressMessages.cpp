#include "PressMessages.h"

#include "ReadingFormat.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace press_messages {
namespace {

using enum Press;
using enum Next;

// Each line is short, so that it stays near the driver's message; {overload} and {missing} are
// the rows' own marks.
constexpr std::array kWordings{
    Wording{InitializeDevice, Again, "Then press Initialize Device again."},

    Wording{SetupScan, Again, "Then press Setup Scan again."},
    Wording{SetupScan, Reopen, "Then press Initialize Device, then Setup Scan."},
    Wording{SetupScan, NoSession,
            "Initialize Device failed (above), so no session is open: press Initialize Device, "
            "then Setup Scan."},

    Wording{StartScan, Again, "Then press Start Scan again."},
    Wording{StartScan, Reopen, "Then press Initialize Device, Setup Scan and Start Scan."},
    Wording{StartScan, SetupThenStart, "Then press Setup Scan, then Start Scan."},
    Wording{StartScan, NoSession,
            "Initialize Device failed (above), so no session is open: press Initialize Device, "
            "then Setup Scan."},
    Wording{StartScan, AfterFailedSetup,
            "Setup Scan failed (above), so these readings may not be of the thermocouple setup: "
            "press Setup Scan, then Start Scan."},
    Wording{StartScan, AfterReset,
            "Initialize Device reset the instrument, and Setup Scan has not run since: press "
            "Setup Scan, then Start Scan."},
    Wording{StartScan, ResetSettings,
            "These readings use the reset settings: Initialize Device reset the instrument. "
            "Press Setup Scan, then Start Scan."},
    Wording{StartScan, FewerReadings,
            "{count} of the 10 readings arrived; the rows without one show {missing}. Press "
            "Start Scan again."},
    Wording{StartScan, Overload, "{overload} on {channels}. Then press Start Scan again."},
};

const char* FindLine(Press press, Next next) {
    for (const Wording& wording : kWordings) {
        if (wording.press == press && wording.next == next) {
            return wording.line;
        }
    }
    return nullptr;
}

// "channel 104", "channels 104 and 107", "channels 101 to 103 and 107": three or more
// neighbours are written as a range, so that even ten channels take few words.
std::string ChannelWords(const std::vector<int>& channels) {
    if (channels.empty()) {
        return "a channel";
    }
    std::vector<std::string> runs;
    for (std::size_t i = 0; i < channels.size();) {
        std::size_t last = i;
        while (last + 1 < channels.size() && channels[last + 1] == channels[last] + 1) {
            ++last;
        }
        if (last >= i + 2) {
            runs.push_back(std::to_string(channels[i]) + " to " + std::to_string(channels[last]));
            i = last + 1;
        } else {
            runs.push_back(std::to_string(channels[i]));
            ++i;
        }
    }
    std::string words = channels.size() == 1 ? "channel " : "channels ";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) {
            words += i + 1 == runs.size() ? " and " : ", ";
        }
        words += runs[i];
    }
    return words;
}

void Replace(std::string& text, std::string_view placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

} // namespace

std::span<const Wording> Catalogue() {
    return kWordings;
}

Next NextOfStatus(Press press, ViStatus status) {
    if (press == InitializeDevice) {
        return Again;
    }
    switch (status) {
    case VI_ERROR_CONN_LOST:  // hang-up, cable out, adapter gone
    case VI_ERROR_IO:         // the port itself failed
    case VI_ERROR_INV_OBJECT: // the session was closed under the call
        return Reopen;
    case IVI_ERROR_INSTRUMENT_STATUS:
        return press == StartScan ? SetupThenStart : Again;
    default:
        return Again;
    }
}

std::string Line(Press press, Next next, const Facts& facts) {
    const char* line = FindLine(press, next);
    std::string text = line ? line : FindLine(press, Again);
    Replace(text, "{count}", std::to_string(facts.delivered));
    Replace(text, "{channels}", ChannelWords(facts.overloadChannels));
    Replace(text, "{overload}", reading_format::kOverRange);
    Replace(text, "{missing}", Trimmed(reading_format::kNotDelivered));
    return text;
}

std::string FieldText(const std::string& message, const std::string& line) {
    if (message.empty() || line.empty()) {
        return message + line;
    }
    return message + '\n' + line;
}

} // namespace press_messages
