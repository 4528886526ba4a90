// What every operation does around its own work: find and lock the session, keep the detail
// of a failure for the message, and stop exceptions at the C boundary.
#pragma once

#include "ChannelList.h"
#include "ScpiClient.h"
#include "Session.h"
#include "SessionTable.h"

#include <QV5318.h>
#include <mutex>
#include <new>
#include <string>

namespace qv5318 {

// Keeps the detail of a failure (or a warning) for the calling thread and, when given, the
// session; returns its status.
ViStatus Report(Session* session, const Outcome& outcome);
// The thread's last failure detail for `status`, if it is the last one recorded.
std::optional<std::string> ThreadFailureDetail(ViStatus status);

Outcome InvalidSession(ViSession handle);
Outcome InvalidValue(const char* operation, std::string what);
Outcome NullPointer(const char* operation, const char* parameter);
// A configuring call's outcome, an error the instrument reported told as a refused setting.
Outcome RefusedSetting(Outcome outcome);
// For an exception caught at the boundary; never throws itself.
ViStatus ReportInternal(const char* operation) noexcept;

// Runs body(Session&, const ChannelSet&) with the session locked; the set is the channel
// session's channels, or every channel for the session itself.
template <class Body> ViStatus WithSession(ViSession handle, const char* operation, Body&& body) {
    try {
        const std::optional<SessionTarget> target = SessionTable::Instance().Find(handle);
        if (!target) {
            return Report(nullptr, InvalidSession(handle));
        }
        std::lock_guard lock(target->session->Mutex());
        if (target->session->IsClosed()) {
            return Report(nullptr, InvalidSession(handle));
        }
        const Outcome outcome =
            body(*target->session, target->channels ? *target->channels : AllChannels());
        return Report(target->session.get(), outcome);
    } catch (...) {
        return ReportInternal(operation);
    }
}

} // namespace qv5318
