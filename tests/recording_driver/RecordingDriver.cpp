#include "RecordingDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace recording_driver {

std::ostream& operator<<(std::ostream& out, const Arg& arg) {
    std::visit(
        [&out](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, NullText>) {
                out << "null";
            } else if constexpr (std::is_same_v<T, std::string>) {
                out << '"' << value << '"';
            } else {
                out << value;
            }
        },
        arg);
    return out;
}

std::ostream& operator<<(std::ostream& out, const Call& call) {
    out << call.operation << '(';
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        out << (i ? ", " : "") << call.args[i];
    }
    return out << ')';
}

Recorder& Recorder::Get() {
    static Recorder recorder;
    return recorder;
}

void Recorder::Reset() {
    *this = Recorder();
}

std::vector<std::string> Recorder::Operations() const {
    std::vector<std::string> names;
    for (const Call& call : m_calls) {
        names.push_back(call.operation);
    }
    return names;
}

void Recorder::Record(std::string operation, std::vector<Arg> args) {
    m_calls.push_back(Call{std::move(operation), std::move(args)});
    if (m_duringCall) {
        m_duringCall(m_calls.back().operation);
    }
}

ViStatus Recorder::NextStatus(const std::string& operation) {
    if (const auto queued = m_queued.find(operation);
        queued != m_queued.end() && !queued->second.empty()) {
        const ViStatus status = queued->second.front();
        queued->second.pop_front();
        return status;
    }
    const auto found = m_status.find(operation);
    return found == m_status.end() ? VI_SUCCESS : found->second;
}

void Recorder::NoteResult(ViStatus status) {
    if (status != VI_SUCCESS && !m_calls.empty()) {
        m_latestFailure[status] = m_calls.size() - 1;
    }
}

std::string Recorder::LatestFailure(ViStatus status) const {
    const auto found = m_latestFailure.find(status);
    if (found == m_latestFailure.end()) {
        return "";
    }
    return "call " + std::to_string(found->second) + " (" + m_calls[found->second].operation + ")";
}

OpenResult Recorder::NextOpen() {
    if (m_opens.empty()) {
        return OpenResult{NextStatus("QV5318_InitWithOptions"), kFirstHandle + m_handles++, true};
    }
    OpenResult result = m_opens.front();
    m_opens.pop_front();
    return result;
}

FetchResult Recorder::NextFetch() {
    if (m_fetches.empty()) {
        return FetchResult{NextStatus("QV5318_FetchMultiPoint"), {}, 0};
    }
    FetchResult result = std::move(m_fetches.front());
    m_fetches.pop_front();
    return result;
}

} // namespace recording_driver

using recording_driver::Arg;
using recording_driver::NullText;
using recording_driver::Recorder;

namespace {

Arg Text(ViConstString text) {
    return text ? Arg{std::string(text)} : Arg{NullText{}};
}
Arg Int(std::int64_t value) {
    return Arg{value};
}
Arg Real(double value) {
    return Arg{value};
}
Arg Address(const void* pointer) {
    return Arg{pointer};
}

ViStatus Simple(const char* operation, std::vector<Arg> args) {
    Recorder& recorder = Recorder::Get();
    recorder.Record(operation, std::move(args));
    const ViStatus status = recorder.NextStatus(operation);
    recorder.NoteResult(status);
    return status;
}

} // namespace

extern "C" {

ViStatus QV5318_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                                ViConstString optionString, ViSession* newSession) {
    Recorder& recorder = Recorder::Get();
    recorder.Record("QV5318_InitWithOptions",
                    {Text(resourceName), Int(idQuery), Int(resetDevice), Text(optionString),
                     Arg{newSession ? std::int64_t{*newSession} : std::int64_t{-1}}});
    if (optionString) {
        const std::size_t length = std::strlen(optionString);
        recorder.SetOptionTailZero(
            length < 256 &&
            std::all_of(optionString + length, optionString + 256, [](char c) { return c == 0; }));
    }
    const recording_driver::OpenResult result = recorder.NextOpen();
    if (newSession && result.writeHandle) {
        *newSession = result.handle;
    }
    recorder.NoteResult(result.status);
    return result.status;
}

ViStatus QV5318_error_message(ViSession session, ViStatus status,
                              ViChar message[QV5318_ERROR_MESSAGE_SIZE]) {
    Recorder& recorder = Recorder::Get();
    recorder.Record("QV5318_error_message", {Int(session), Int(status)});
    if (recorder.UnterminatedMessage()) {
        std::memset(message, 'x', QV5318_ERROR_MESSAGE_SIZE);
    } else if (!recorder.Message().empty()) {
        std::snprintf(message, QV5318_ERROR_MESSAGE_SIZE, "%s", recorder.Message().c_str());
    } else {
        const std::string latest = recorder.LatestFailure(status);
        std::snprintf(message, QV5318_ERROR_MESSAGE_SIZE, "status %d on session %u%s%s",
                      static_cast<int>(status), static_cast<unsigned>(session),
                      latest.empty() ? "" : " after ", latest.c_str());
    }
    return recorder.NextStatus("QV5318_error_message");
}

ViStatus QV5318_SetAttributeViInt32(ViSession session, ViConstString channelName,
                                    ViAttr attributeId, ViInt32 value) {
    return Simple("QV5318_SetAttributeViInt32",
                  {Int(session), Text(channelName), Int(attributeId), Int(value)});
}

ViStatus QV5318_SetAttributeViBoolean(ViSession session, ViConstString channelName,
                                      ViAttr attributeId, ViBoolean value) {
    return Simple("QV5318_SetAttributeViBoolean",
                  {Int(session), Text(channelName), Int(attributeId), Int(value)});
}

ViSession QV5318_ChannelList(ViSession session, ViConstString channelList) {
    Recorder& recorder = Recorder::Get();
    recorder.Record("QV5318_ChannelList", {Int(session), Text(channelList)});
    return recorder.NextChannelSession();
}

ViStatus QV5318_ConfigureMeasurement(ViSession session, ViInt32 function, ViReal64 range,
                                     ViReal64 resolution) {
    return Simple("QV5318_ConfigureMeasurement",
                  {Int(session), Int(function), Real(range), Real(resolution)});
}

ViStatus QV5318_ConfigureTransducerType(ViSession session, ViInt32 transducerType) {
    return Simple("QV5318_ConfigureTransducerType", {Int(session), Int(transducerType)});
}

ViStatus QV5318_ConfigureThermocouple(ViSession session, ViInt32 thermocoupleType,
                                      ViInt32 referenceJunctionType) {
    return Simple("QV5318_ConfigureThermocouple",
                  {Int(session), Int(thermocoupleType), Int(referenceJunctionType)});
}

ViStatus QV5318_ConfigureApertureTimeInfo(ViSession session, ViReal64 apertureTime,
                                          ViInt32 apertureTimeUnits) {
    return Simple("QV5318_ConfigureApertureTimeInfo",
                  {Int(session), Real(apertureTime), Int(apertureTimeUnits)});
}

ViStatus QV5318_ConfigureFilter(ViSession session, ViInt32 filterType, ViInt32 filterCount,
                                ViReal64 filterWindow, ViBoolean filterEnabled) {
    return Simple("QV5318_ConfigureFilter", {Int(session), Int(filterType), Int(filterCount),
                                             Real(filterWindow), Int(filterEnabled)});
}

ViStatus QV5318_ConfigureTrigger(ViSession session, ViInt32 triggerSource, ViReal64 triggerDelay) {
    return Simple("QV5318_ConfigureTrigger",
                  {Int(session), Int(triggerSource), Real(triggerDelay)});
}

ViStatus QV5318_ConfigureMultiPoint(ViSession session, ViInt32 triggerCount, ViInt32 sampleCount,
                                    ViInt32 sampleTrigger, ViReal64 sampleInterval) {
    return Simple("QV5318_ConfigureMultiPoint", {Int(session), Int(triggerCount), Int(sampleCount),
                                                 Int(sampleTrigger), Real(sampleInterval)});
}

ViStatus QV5318_Initiate(ViSession session) {
    return Simple("QV5318_Initiate", {Int(session)});
}

ViStatus QV5318_FetchMultiPoint(ViSession session, ViInt32 maximumTimeMs, ViInt32 arraySize,
                                ViReal64 readingArray[], ViInt32* actualPoints) {
    Recorder& recorder = Recorder::Get();
    recorder.Record("QV5318_FetchMultiPoint",
                    {Int(session), Int(maximumTimeMs), Int(arraySize), Address(readingArray),
                     Arg{actualPoints ? std::int64_t{*actualPoints} : std::int64_t{-1}}});
    const recording_driver::FetchResult result = recorder.NextFetch();
    const std::size_t room = arraySize > 0 ? static_cast<std::size_t>(arraySize) : 0;
    std::copy_n(result.readings.begin(), std::min(room, result.readings.size()), readingArray);
    if (actualPoints) {
        *actualPoints = result.reportedCount;
    }
    recorder.NoteResult(result.status);
    return result.status;
}

ViStatus QV5318_close(ViSession session) {
    return Simple("QV5318_close", {Int(session)});
}

} // extern "C"
