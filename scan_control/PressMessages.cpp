#include "PressMessages.h"

#include "ReadingFormat.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace press_messages {
namespace {

using enum Press;
using enum Cause;

// Each lead fits three lines of the status field (a test measures it), so that the first line
// of the detail is in view too. {overload} and {missing} are the rows' own marks, {meaning} what
// the first means.
constexpr std::array kWordings{
    // Initialize Device
    Wording{InitializeDevice, PortNotFound,
            "Serial port 1 was not found. Plug in the instrument's cable or set its port "
            "(see below), then press Initialize Device."},
    Wording{InitializeDevice, PortUnavailable,
            "Serial port 1 is in use, or not open to you (see below). Free it or get access, "
            "then press Initialize Device."},
    Wording{InitializeDevice, PortFailed,
            "Serial port 1 failed. Check the cable and its adapter, then press Initialize "
            "Device."},
    Wording{InitializeDevice, NoAnswer,
            "The instrument did not answer. Check that it is on, its cable is in and its baud "
            "rate is right, then press Initialize Device."},
    Wording{InitializeDevice, GarbledAnswer,
            "The instrument's answer was garbled. Check its baud rate and the cable, then press "
            "Initialize Device."},
    Wording{InitializeDevice, OtherInstrument,
            "The device on serial port 1 is not a QV5318. Connect the QV5318 or set its port, "
            "then press Initialize Device."},
    Wording{InitializeDevice, ResetFailed,
            "The instrument did not finish its reset. Press Initialize Device again."},
    Wording{InitializeDevice, ConnectionLost,
            "The connection to the instrument was lost. Check the cable, then press Initialize "
            "Device."},
    Wording{InitializeDevice, InstrumentError,
            "The instrument reported an error (see below). Press Initialize Device again."},
    Wording{InitializeDevice, Other,
            "Initialize Device failed (see below). Press Initialize Device again."},

    // Setup Scan
    Wording{SetupScan, NoSession, "No session is open, as Initialize Device failed:"},
    Wording{SetupScan, PortFailed,
            "Serial port 1 failed. Check the cable, then press Initialize Device, then Setup "
            "Scan."},
    Wording{SetupScan, NoAnswer,
            "The instrument stopped answering. Check that it is on and its cable is in, then "
            "press Setup Scan again."},
    Wording{SetupScan, GarbledAnswer,
            "An answer from the instrument was garbled. Press Setup Scan again; if that "
            "repeats, check the cable."},
    Wording{SetupScan, ConnectionLost,
            "The connection to the instrument was lost. Press Initialize Device, then Setup "
            "Scan, to go on."},
    Wording{SetupScan, InstrumentError,
            "The instrument refused a setting (see below). Check that the 46xx card is in, "
            "then press Setup Scan again."},
    Wording{SetupScan, Other, "Setup Scan failed (see below). Press Setup Scan again."},

    // Start Scan
    Wording{StartScan, NoSession, "No session is open, as Initialize Device failed:"},
    Wording{StartScan, PortFailed,
            "Serial port 1 failed. Check the cable, then press Initialize Device, then Setup "
            "Scan."},
    Wording{StartScan, NoAnswer,
            "The instrument stopped answering. Check that it is on and its cable is in, then "
            "press Start Scan again."},
    Wording{StartScan, ScanNotFinished,
            "The scan did not finish within 60 s. Press Start Scan again."},
    Wording{StartScan, GarbledAnswer,
            "The readings came garbled. Press Start Scan again; if that repeats, check the "
            "cable."},
    Wording{StartScan, ConnectionLost,
            "The connection to the instrument was lost. Press Initialize Device, then Setup "
            "Scan, to go on."},
    Wording{StartScan, InstrumentError,
            "The instrument refused the scan (see below). Press Setup Scan, then Start Scan."},
    Wording{StartScan, StartRefusedAfterReset,
            "The instrument refused the scan: Initialize Device reset it, and Setup Scan has not "
            "run since. Press Setup Scan, then Start Scan."},
    Wording{StartScan, Overload,
            "{overload} on {channels}: {meaning}. Check the wiring, then press Start Scan."},
    Wording{StartScan, FewerReadings,
            "{count} of the 10 readings arrived; the rows without one show {missing}. Press "
            "Start Scan again."},
    Wording{StartScan, ResetSettings,
            "These readings use the reset settings: Initialize Device reset the instrument. "
            "Press Setup Scan, then Start Scan."},
    Wording{StartScan, AfterFailedSetup,
            "Setup Scan failed, so these readings may not be of the thermocouple setup:"},
    Wording{StartScan, Other, "Start Scan failed (see below). Press Start Scan again."},
};

const char* FindLead(Press press, Cause cause) {
    for (const Wording& wording : kWordings) {
        if (wording.press == press && wording.cause == cause) {
            return wording.lead;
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

Cause CauseOfStatus(ViStatus status) {
    switch (status) {
    case VI_ERROR_RSRC_NFOUND:
    case VI_ERROR_INV_RSRC_NAME:
    case IVI_ERROR_RESOURCE_UNKNOWN:
        return PortNotFound;
    case VI_ERROR_RSRC_BUSY:
        return PortUnavailable;
    case VI_ERROR_IO:
        return PortFailed;
    case VI_ERROR_TMO:
        return NoAnswer;
    case IVIDMM_ERROR_MAX_TIME_EXCEEDED:
        return ScanNotFinished;
    case IVI_ERROR_UNEXPECTED_RESPONSE:
        return GarbledAnswer;
    case IVI_ERROR_ID_QUERY_FAILED:
    case IVI_WARN_NSUP_ID_QUERY:
        return OtherInstrument;
    case IVI_ERROR_RESET_FAILED:
    case IVI_WARN_NSUP_RESET:
        return ResetFailed;
    case VI_ERROR_CONN_LOST:
        return ConnectionLost;
    case IVI_ERROR_INSTRUMENT_STATUS:
        return InstrumentError;
    case IVIDMM_WARN_OVER_RANGE:
        return Overload;
    default:
        return Other;
    }
}

std::string Lead(Press press, Cause cause, const Facts& facts) {
    const char* lead = FindLead(press, cause);
    std::string text = lead ? lead : FindLead(press, Other);
    Replace(text, "{count}", std::to_string(facts.delivered));
    Replace(text, "{channels}", ChannelWords(facts.overloadChannels));
    Replace(text, "{overload}", reading_format::kOverRange);
    Replace(text, "{meaning}", reading_format::kOverRangeMeaning);
    Replace(text, "{missing}", Trimmed(reading_format::kNotDelivered));
    return text;
}

std::string WithDetail(const std::string& lead, const std::string& detail) {
    return detail.empty() ? lead : lead + '\n' + detail;
}

} // namespace press_messages
