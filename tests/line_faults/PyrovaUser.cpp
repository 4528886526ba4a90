#include "PyrovaUser.h"

#include "ScanControl.h"
#include "ScanSequence.h"
#include "ScanSettings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace line_faults {
namespace {

constexpr const char* kAsrl1 = "QV5318_ASRL1";
constexpr const char* kWithoutStatusQuery = "Simulate=0,RangeCheck=1,QueryInstrStatus=0,Cache=1";

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

std::string Hex(ViStatus status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

} // namespace

Asrl1At::Asrl1At(const std::string& device) {
    if (const char* previous = std::getenv(kAsrl1)) {
        m_previous = previous;
    }
    ::setenv(kAsrl1, device.c_str(), 1);
}

Asrl1At::~Asrl1At() {
    if (m_previous) {
        ::setenv(kAsrl1, m_previous->c_str(), 1);
    } else {
        ::unsetenv(kAsrl1);
    }
}

PyrovaUser::PyrovaUser(FaultyInstrument& instrument, StatusQuery statusQuery,
                       ViInt32 fetchMaxTimeMs)
    : m_instrument(instrument), m_statusQuery(statusQuery), m_fetchMaxTimeMs(fetchMaxTimeMs) {}

PyrovaUser::~PyrovaUser() {
    if (m_session != VI_NULL) {
        QV5318_close(m_session);
    }
}

CallResult& PyrovaUser::Record(const std::string& name, int round, ViStatus status) {
    CallResult call;
    call.name = name;
    call.round = round;
    call.status = status;
    if (status != VI_SUCCESS) {
        std::array<ViChar, QV5318_ERROR_MESSAGE_SIZE> text{};
        QV5318_error_message(m_session, status, text.data());
        call.message = text.data();
    }
    m_calls.push_back(std::move(call));
    return m_calls.back();
}

std::chrono::milliseconds PyrovaUser::Initialize(int round) {
    const bool applied = m_instrument.FaultApplied();
    const auto start = std::chrono::steady_clock::now();
    if (m_session != VI_NULL) {
        QV5318_close(m_session);
        m_session = VI_NULL;
    }
    ViStatus status = VI_SUCCESS;
    if (m_statusQuery == StatusQuery::On) {
        status = scan_sequence::OpenSession(&m_session);
    } else {
        status = QV5318_InitWithOptions(scan_settings::kResourceName, scan_settings::kIdQuery,
                                        scan_settings::kReset, kWithoutStatusQuery, &m_session);
    }
    const auto took = Since(start);
    if (status != VI_SUCCESS) {
        m_session = VI_NULL;
    }
    Record("open", round, status).faultAppliedBefore = applied;
    return took;
}

std::chrono::milliseconds PyrovaUser::SetupScan(int round) {
    const bool applied = m_instrument.FaultApplied();
    const auto start = std::chrono::steady_clock::now();
    const scan_sequence::SetupStatuses statuses = scan_sequence::ConfigureScan(m_session);
    const auto took = Since(start);
    // The messages are asked for after the fifteenth call, so a step's message may be that of
    // a later failure.
    for (std::size_t step = 0; step < statuses.size(); ++step) {
        Record("setup step " + std::to_string(step + 1), round, statuses[step]).faultAppliedBefore =
            applied;
    }
    return took;
}

std::chrono::milliseconds PyrovaUser::StartScan(int round) {
    const bool applied = m_instrument.FaultApplied();
    const auto start = std::chrono::steady_clock::now();
    Record("initiate", round, QV5318_Initiate(m_session)).faultAppliedBefore = applied;
    Fetch(round).faultAppliedBefore = applied;
    return Since(start);
}

CallResult& PyrovaUser::Fetch(int round) {
    std::vector<ViReal64> readings(CScanControl::kReadingCapacity, -1.0);
    ViInt32 count = -1;
    const ViStatus status = QV5318_FetchMultiPoint(
        m_session, m_fetchMaxTimeMs, CScanControl::kReadingCapacity, readings.data(), &count);
    CallResult& call = Record("fetch", round, status);
    call.fetched = true;
    call.count = count;
    readings.resize(
        static_cast<std::size_t>(std::clamp<ViInt32>(count, 0, CScanControl::kReadingCapacity)));
    call.readings = std::move(readings);
    call.scan = m_instrument.ScanNumber();
    return call;
}

std::string PyrovaUser::Report() const {
    std::ostringstream text;
    text << "calls:\n";
    for (const CallResult& call : m_calls) {
        text << "  round " << call.round << " " << call.name << ": " << Hex(call.status);
        if (!call.message.empty()) {
            text << " " << call.message;
        }
        if (call.fetched) {
            text << " [" << call.count << " readings";
            for (std::size_t i = 0; i < call.readings.size() && i < 3; ++i) {
                text << (i == 0 ? ": " : ", ") << call.readings[i];
            }
            text << (call.readings.size() > 3 ? ", ...]" : "]") << " latest scan " << call.scan;
        }
        text << "\n";
    }
    return text.str();
}

std::optional<std::string> WrongReadings(const CallResult& fetch) {
    if (fetch.count != kReadingsPerScan) {
        return std::to_string(fetch.count) + " readings, not " + std::to_string(kReadingsPerScan);
    }
    for (std::size_t i = 0; i < fetch.readings.size(); ++i) {
        const double expected = TaggedReading(fetch.scan, static_cast<int>(i));
        if (fetch.readings[i] != expected) {
            std::ostringstream why;
            why << "reading " << i << " is " << fetch.readings[i] << ", scan " << fetch.scan
                << "'s is " << expected;
            return why.str();
        }
    }
    return std::nullopt;
}

} // namespace line_faults
