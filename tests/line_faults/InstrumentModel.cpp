#include "InstrumentModel.h"

#include "Instrument.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace line_faults {
namespace {

std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

bool MayStartScan(const std::string& upper) {
    return upper.find("INIT") != std::string::npos || upper.find("READ?") != std::string::npos;
}

bool AnswersReadings(const std::string& upper) {
    // After the check value the driver sets first: "*ESE 7;FETC?;*ESR?;*ESE?".
    const std::size_t head = upper.starts_with("*ESE ") ? upper.find(';') + 1 : 0;
    return upper.compare(head, 4, "FETC") == 0 || upper.compare(head, 5, "READ?") == 0;
}

// Replaces the readings field (the first of the reply) with the scan's tagged readings.
std::string Tag(const std::string& text, int scan) {
    const std::size_t end = std::min(text.find(';'), text.size() - 1);
    const std::string field = text.substr(0, end);
    if (field.empty()) {
        return text;
    }
    const int count = static_cast<int>(std::count(field.begin(), field.end(), ',')) + 1;
    return TaggedReadings(scan, count) + text.substr(end);
}

// Readings are replaced by tagged ones; noise and drift only make transcripts harder to read.
qvsim::ScenarioConfig Steady() {
    qvsim::ScenarioConfig config;
    config.noiseSigma = 0;
    config.driftAmplitude = 0;
    return config;
}

} // namespace

InstrumentModel::InstrumentModel()
    : m_instrument(std::make_unique<qvsim::Instrument>(Steady(), qvsim::InstrumentOptions{})) {}

InstrumentModel::~InstrumentModel() = default;

ModelReply InstrumentModel::Answer(std::string_view line, ModelTime now) {
    const std::string upper = Upper(line);
    // A scan started when the line moved the end of the scan on; a refused INIT (-213 while
    // one runs, -221) does not.
    const bool mayStart = MayStartScan(upper);
    const ModelTime endBefore = mayStart ? ScanEnd(now) : ModelTime{};
    const qvsim::Response response = m_instrument->Execute(line, now);
    if (mayStart && ScanEnd(now) > endBefore) {
        ++m_scans;
    }
    ModelReply reply{response.text, response.readyAt};
    if (AnswersReadings(upper) && !reply.text.empty()) {
        reply.text = Tag(reply.text, m_scans);
    }
    return reply;
}

ModelTime InstrumentModel::ScanEnd(ModelTime now) {
    // *OPC? waits for the scan and changes nothing else.
    return m_instrument->Execute("*OPC?", now).readyAt;
}

double TaggedReading(int scan, int index) {
    return scan * 10.0 + (index + 1) * 0.01;
}

std::string TaggedReadings(int scan, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char reading[32];
        std::snprintf(reading, sizeof reading, "%+.7E", TaggedReading(scan, i));
        text += (i > 0 ? "," : "") + std::string(reading);
    }
    return text;
}

} // namespace line_faults
