#include "SimulatedTransport.h"

#include "ChannelList.h"
#include "Command.h"
#include "NumberText.h"
#include "ReplyParser.h"
#include "SimulatedReadings.h"

#include <vector>

namespace qv5318 {
namespace {

std::string SimulatedScan(const SettingCache& state) {
    std::vector<double> readings(kReadingMemory);
    readings.resize(SimulateReadings(state, readings));
    std::string field;
    for (const double reading : readings) {
        field += (field.empty() ? "" : ",") + FormatReal(reading);
    }
    return field;
}

// "HEADER value,(@list)" → the value and the list; "HEADER (@list)" for ROUT:SCAN keeps the
// list as its value, as the driver's Command does.
struct Parts {
    std::string_view header;
    std::string_view value;
    std::string_view channels; // empty: an instrument setting
};

Parts Split(std::string_view command) {
    Parts parts;
    const std::size_t space = command.find(' ');
    parts.header = command.substr(0, space);
    if (space == std::string_view::npos) {
        return parts;
    }
    std::string_view rest = command.substr(space + 1);
    const std::size_t list = rest.rfind("(@");
    if (list != std::string_view::npos && rest.back() == ')' &&
        (list == 0 ? parts.header.back() == '?' : rest[list - 1] == ',')) {
        parts.channels = rest.substr(list + 2, rest.size() - list - 3);
        rest = list == 0 ? std::string_view{} : rest.substr(0, list - 1);
    }
    parts.value = rest;
    return parts;
}

} // namespace

IoResult SimulatedTransport::Write(std::string_view bytes, Deadline) {
    IoResult result;
    if (m_interrupted) {
        result.error = IoError::Interrupted;
        return result;
    }
    m_unfinished.append(bytes);
    for (std::size_t lf = m_unfinished.find('\n'); lf != std::string::npos;
         lf = m_unfinished.find('\n')) {
        const std::string line = m_unfinished.substr(0, lf);
        m_unfinished.erase(0, lf + 1);
        Execute(line);
    }
    return result;
}

IoResult SimulatedTransport::ReadLine(std::string& line, Deadline) {
    IoResult result;
    if (m_interrupted) {
        result.error = IoError::Interrupted;
    } else if (m_replies.empty()) {
        result.error = IoError::Timeout;
    } else {
        line = std::move(m_replies.front());
        m_replies.pop_front();
    }
    return result;
}

void SimulatedTransport::Execute(std::string_view line) {
    std::string reply;
    bool answered = false;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(';', start), line.size());
        std::string_view command = line.substr(start, end - start);
        start = end + 1;
        if (!command.empty() && command.front() == ':') {
            command.remove_prefix(1);
        }
        if (const std::optional<std::string> field = Run(command)) {
            reply += (answered ? ";" : "") + *field;
            answered = true;
        }
    }
    if (answered) {
        m_replies.push_back(std::move(reply));
    }
}

std::optional<std::string> SimulatedTransport::Run(std::string_view command) {
    const Parts parts = Split(command);
    const ChannelListParse channels =
        parts.channels.empty() ? ChannelListParse{} : ParseChannelList(parts.channels);
    if (parts.header == "*IDN?") {
        return std::string("QVLABS,QV5318,SIMULATED,1.0");
    }
    if (parts.header == "*OPC?") {
        return std::string("1");
    }
    if (parts.header == "*ESR?") {
        return std::string("0"); // the status query: no error, ever
    }
    if (parts.header == "SYST:ERR?") {
        return std::string("0,\"No error\"");
    }
    if (parts.header == "FETC?") {
        return SimulatedScan(m_state);
    }
    if (parts.header == "*RST") {
        // The driver's table of the documented reset values; *RST leaves the event status
        // enable register, which holds the line's check value.
        const std::optional<std::string> enable = m_state.Value("*ESE");
        m_state.LoadResetState();
        if (enable) {
            m_state.Record(Command{.header = "*ESE", .value = *enable}, ChannelSet{});
        }
        return std::nullopt;
    }
    if (!parts.header.empty() && parts.header.back() == '?') {
        // A setting's query: its value on each listed channel, "0" for one never set.
        const std::string_view header = parts.header.substr(0, parts.header.size() - 1);
        if (parts.channels.empty()) {
            return m_state.Value(header).value_or("0");
        }
        std::string field;
        for (const int channel : channels.set.channels) {
            field += (field.empty() ? "" : ",") + m_state.Value(header, channel).value_or("0");
        }
        return field;
    }
    // A setting: remembered, as the readings follow it. Actions (INIT, *CLS) change nothing here.
    if (!parts.value.empty() && channels.Ok()) {
        const Command setting{.header = parts.header,
                              .value = std::string(parts.value),
                              .perChannel = !parts.channels.empty()};
        m_state.Record(setting, channels.set);
    }
    return std::nullopt;
}

} // namespace qv5318
