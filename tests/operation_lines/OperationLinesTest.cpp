// Every operation the driver library exports, called with each value its arguments take, through
// qv5318-sim on a pseudo-terminal: the simulated instrument must take every line the driver
// sends. The operations come from the library's symbol table and the attributes from QV5318.h,
// so a new operation or attribute without a row below fails here before anything else does.
#include "ExportedFunctions.h"
#include "PtyClient.h"
#include "QV5318.h"
#include "ScanLines.h"
#include "ScanSequence.h"
#include "SimulatorProcess.h"

#include <array>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace std::chrono_literals;
using sim_harness::Asrl1;
using sim_harness::SimulatorProcess;

namespace {

// Without the cache every call sends all its commands, whatever the instrument holds.
constexpr const char* kOptions = "Simulate=0,RangeCheck=1,QueryInstrStatus=1,Cache=0";

// One call of an operation: what it is, for the failure, and how to make it on the session or on
// a channel session of "101:110".
struct Call {
    std::string what;
    // Both sessions are passed to every call and the lambda uses the one its operation needs:
    // attributes and the trigger go to `session`, all the other rows to `channels`.
    std::function<ViStatus(ViSession session, ViSession channels)> run;
};

// ---- The attributes, from QV5318.h: "#define QV5318_ATTR_X ((ViAttr)N) /* ViInt32 ... */".

struct Attribute {
    std::string name;
    ViAttr id;
    // Chooses between the two setters. The pattern in HeaderAttributes matches only ViInt32 and
    // ViBoolean, so one flag tells them apart.
    bool boolean;
};

// Reads the header as text, line by line, and keeps the lines that match the define pattern. If
// the file cannot be opened the list is empty, the attribute rows then make no calls, and
// EachExportedOperationIsCalledHere fails on them.
std::vector<Attribute> HeaderAttributes() {
    std::ifstream in(QV5318_HEADER_FILE);
    const std::regex define(
        R"(^#define (QV5318_ATTR_\w+) \(\(ViAttr\)(\d+)\)\s*/\* (ViInt32|ViBoolean)\b)");
    std::vector<Attribute> attributes;
    for (std::string line; std::getline(in, line);) {
        // The match points into `line`, so its groups are copied into the Attribute before the
        // next getline overwrites the text.
        if (std::smatch m; std::regex_search(line, m, define)) {
            attributes.push_back(
                {m[1], static_cast<ViAttr>(std::stoul(m[2])), m[3] == "ViBoolean"});
        }
    }
    return attributes;
}

// Each value an attribute takes: each of its words, and a number's limits and a value between.
const std::map<std::string, std::vector<ViInt32>> kAttributeValues{
    {"QV5318_ATTR_DISPLAY_ENABLED", {VI_FALSE, VI_TRUE}},
    {"QV5318_ATTR_CHANNEL_DELAY_MS", {0, 10, 60000}},
    {"QV5318_ATTR_INPUT_TERMINALS", {QV5318_VAL_TERMINALS_FRONT, QV5318_VAL_TERMINALS_CARD}},
    {"QV5318_ATTR_OPEN_TC_CHECK", {0, 1}},
    {"QV5318_ATTR_AUTO_ZERO",
     {QV5318_VAL_AUTO_ZERO_OFF, QV5318_VAL_AUTO_ZERO_ONCE, QV5318_VAL_AUTO_ZERO_ON}},
    {"QV5318_ATTR_TEMPERATURE_UNITS",
     {QV5318_VAL_UNITS_FAHRENHEIT, QV5318_VAL_UNITS_KELVIN, QV5318_VAL_UNITS_CELSIUS}},
};

// Joins the header's attributes of one type with their values in kAttributeValues. The two setter
// rows call this once with false and once with true, so between them they cover every attribute
// HeaderAttributes finds.
std::vector<Call> AttributeCalls(bool boolean) {
    std::vector<Call> calls;
    for (const Attribute& attribute : HeaderAttributes()) {
        if (attribute.boolean != boolean) {
            continue;
        }
        const auto values = kAttributeValues.find(attribute.name);
        if (values == kAttributeValues.end()) {
            // A non-fatal failure: the loop goes on, so one run names every attribute that lacks
            // values. It is raised whenever the calls are built, which both tests do.
            ADD_FAILURE() << attribute.name << " is in QV5318.h but not in kAttributeValues: add "
                          << "each value it takes";
            continue;
        }
        for (const ViInt32 value : values->second) {
            // A copy for the lambda to keep: `attribute` refers into a temporary vector that is
            // gone by the time the call runs.
            const ViAttr id = attribute.id;
            calls.push_back({attribute.name + " = " + std::to_string(value),
                             [id, value, boolean](ViSession s, ViSession) {
                                 // The table holds ViInt32 for both types, so a boolean's value is
                                 // cast back here.
                                 return boolean ? QV5318_SetAttributeViBoolean(
                                                      s, nullptr, id, static_cast<ViBoolean>(value))
                                                : QV5318_SetAttributeViInt32(s, nullptr, id, value);
                             }});
        }
    }
    return calls;
}

// ---- The Configure operations, each with every word of its arguments and numbers across their
// range; the last call of each leaves Pyrova's value where it has one.

std::string Text(double value) {
    // Stream formatting keeps six significant digits and drops trailing zeros: 0.0004 stays
    // "0.0004" and 3600.0 becomes "3600", where std::to_string would give "0.000400" and
    // "3600.000000".
    std::ostringstream out;
    out << value;
    return out.str();
}

// Crosses two functions, four ranges and three resolutions into 24 calls. The last value of each
// list matters, since together they form the final call: temperature, auto range on, resolution
// 0.0001.
std::vector<Call> MeasurementCalls() {
    std::vector<Call> calls;
    for (const ViInt32 function : {QV5318_VAL_DC_VOLTS, QV5318_VAL_TEMPERATURE}) {
        for (const double range : {QV5318_VAL_AUTO_RANGE_OFF, QV5318_VAL_AUTO_RANGE_ONCE, 100.0,
                                   QV5318_VAL_AUTO_RANGE_ON}) {
            for (const double resolution : {1e-5, 1.0, 0.0001}) {
                // Captured by value here and in the builders below, because the loop variables no
                // longer exist when the test runs the call.
                calls.push_back({"function " + std::to_string(function) + ", range " + Text(range) +
                                     ", resolution " + Text(resolution),
                                 [=](ViSession, ViSession c) {
                                     return QV5318_ConfigureMeasurement(c, function, range,
                                                                        resolution);
                                 }});
            }
        }
    }
    return calls;
}

std::vector<Call> TransducerCalls() {
    std::vector<Call> calls;
    // The thermocouple type stays last, so this row leaves the channels set to it.
    for (const ViInt32 type : {2, 3, 4, QV5318_VAL_THERMOCOUPLE}) {
        calls.push_back({"transducer " + std::to_string(type), [=](ViSession, ViSession c) {
                             return QV5318_ConfigureTransducerType(c, type);
                         }});
    }
    return calls;
}

// Two junctions times eight types make 16 calls, ending with type K on the internal junction.
std::vector<Call> ThermocoupleCalls() {
    std::vector<Call> calls;
    for (const ViInt32 junction :
         {QV5318_VAL_TEMP_REF_JUNC_FIXED, QV5318_VAL_TEMP_REF_JUNC_INTERNAL}) {
        for (const ViInt32 type : {QV5318_VAL_TEMP_TC_B, QV5318_VAL_TEMP_TC_E, QV5318_VAL_TEMP_TC_J,
                                   QV5318_VAL_TEMP_TC_N, QV5318_VAL_TEMP_TC_R, QV5318_VAL_TEMP_TC_S,
                                   QV5318_VAL_TEMP_TC_T, QV5318_VAL_TEMP_TC_K}) {
            calls.push_back(
                {"type " + std::to_string(type) + ", junction " + std::to_string(junction),
                 [=](ViSession, ViSession c) {
                     return QV5318_ConfigureThermocouple(c, type, junction);
                 }});
        }
    }
    return calls;
}

// Lists units and times as pairs instead of crossing them, because the numbers tried differ by
// unit: 0.0004 to 2.0 in seconds, 0.02 to 100 in power cycles. The MIN, MAX and DEFAULT constants
// are tried with both units.
std::vector<Call> ApertureCalls() {
    struct Aperture {
        ViInt32 units;
        double time;
    };
    std::vector<Call> calls;
    // The element type is spelled out because nested braces alone give the loop nothing to deduce
    // it from.
    for (const Aperture a : std::initializer_list<Aperture>{
             {QV5318_VAL_APERTURE_SECONDS, 0.0004},
             {QV5318_VAL_APERTURE_SECONDS, 0.1},
             {QV5318_VAL_APERTURE_SECONDS, 2.0},
             {QV5318_VAL_APERTURE_SECONDS, QV5318_VAL_APERTURE_MIN},
             {QV5318_VAL_APERTURE_SECONDS, QV5318_VAL_APERTURE_MAX},
             {QV5318_VAL_APERTURE_SECONDS, QV5318_VAL_APERTURE_DEFAULT},
             {QV5318_VAL_APERTURE_POWER_CYCLES, 0.02},
             {QV5318_VAL_APERTURE_POWER_CYCLES, 10.0},
             {QV5318_VAL_APERTURE_POWER_CYCLES, 100.0},
             {QV5318_VAL_APERTURE_POWER_CYCLES, QV5318_VAL_APERTURE_MIN},
             {QV5318_VAL_APERTURE_POWER_CYCLES, QV5318_VAL_APERTURE_MAX},
             {QV5318_VAL_APERTURE_POWER_CYCLES, QV5318_VAL_APERTURE_DEFAULT},
         }) {
        calls.push_back({"aperture " + Text(a.time) + " in units " + std::to_string(a.units),
                         [=](ViSession, ViSession c) {
                             return QV5318_ConfigureApertureTimeInfo(c, a.time, a.units);
                         }});
    }
    return calls;
}

// Two types, off and on, and three count and window pairs make 12 calls. The last one is the
// repeating filter, on, with count 10 and window 0.1.
std::vector<Call> FilterCalls() {
    std::vector<Call> calls;
    for (const ViInt32 type : {QV5318_VAL_FILTER_MOVING, QV5318_VAL_FILTER_REPEATING}) {
        for (const ViBoolean on : {VI_FALSE, VI_TRUE}) {
            // Only the first pair names its type; the others are converted to it. Count and window
            // vary together, so the extremes 1 with 0.0 and 100 with 10.0 are each sent as one
            // setting.
            for (const auto& [count, window] : {std::pair{1, 0.0}, {100, 10.0}, {10, 0.1}}) {
                calls.push_back({"filter " + std::to_string(type) + ", count " +
                                     std::to_string(count) + ", window " + Text(window) +
                                     (on ? ", on" : ", off"),
                                 [=](ViSession, ViSession c) {
                                     return QV5318_ConfigureFilter(c, type, count, window, on);
                                 }});
            }
        }
    }
    return calls;
}

// Three sources times five delays make 15 calls, ending with the immediate source and no delay.
// The trigger is set on the main session, not on the channel session.
std::vector<Call> TriggerCalls() {
    std::vector<Call> calls;
    for (const ViInt32 source :
         {QV5318_VAL_EXTERNAL, QV5318_VAL_SOFTWARE_TRIG, QV5318_VAL_IMMEDIATE}) {
        // -1 and -2: the instrument's own delay on and off.
        for (const double delay : {-1.0, -2.0, 3600.0, 0.1, 0.0}) {
            calls.push_back({"trigger " + std::to_string(source) + ", delay " + Text(delay),
                             [=](ViSession s, ViSession) {
                                 return QV5318_ConfigureTrigger(s, source, delay);
                             }});
        }
    }
    return calls;
}

// Picks whole combinations, since crossing all four arguments would add little but calls. The
// largest, 50000 triggers of 50000 samples with an interval of 3600, costs no time: these calls
// only configure, and the test initiates nothing until it has set up its own scan.
std::vector<Call> MultiPointCalls() {
    struct MultiPoint {
        ViInt32 triggers;
        ViInt32 samples;
        ViInt32 sampleTrigger;
        double interval;
    };
    std::vector<Call> calls;
    for (const MultiPoint m : std::initializer_list<MultiPoint>{
             {50000, 50000, QV5318_VAL_INTERVAL, 3600.0},
             {2, 20, QV5318_VAL_INTERVAL, 0.0},
             {1, 10, QV5318_VAL_INTERVAL, 0.5},
             {1, 1, QV5318_VAL_IMMEDIATE, 0.0},
             {1, 10, QV5318_VAL_IMMEDIATE, 0.0},
         }) {
        calls.push_back({std::to_string(m.triggers) + " triggers, " + std::to_string(m.samples) +
                             " samples, sample trigger " + std::to_string(m.sampleTrigger) +
                             ", interval " + Text(m.interval),
                         [=](ViSession, ViSession c) {
                             return QV5318_ConfigureMultiPoint(c, m.triggers, m.samples,
                                                               m.sampleTrigger, m.interval);
                         }});
    }
    return calls;
}

// How the test calls each exported operation. A new one needs its row here.
const std::map<std::string, std::function<std::vector<Call>()>> kOperationCalls{
    {"QV5318_SetAttributeViInt32", [] { return AttributeCalls(false); }},
    {"QV5318_SetAttributeViBoolean", [] { return AttributeCalls(true); }},
    {"QV5318_ConfigureMeasurement", MeasurementCalls},
    {"QV5318_ConfigureTransducerType", TransducerCalls},
    {"QV5318_ConfigureThermocouple", ThermocoupleCalls},
    {"QV5318_ConfigureApertureTimeInfo", ApertureCalls},
    {"QV5318_ConfigureFilter", FilterCalls},
    {"QV5318_ConfigureTrigger", TriggerCalls},
    {"QV5318_ConfigureMultiPoint", MultiPointCalls},
};

// The operations the test makes around those rows: the open (and its reset line), the channel
// sessions, the messages, and Pyrova's scan at the end; they send no line of their own choosing.
const std::set<std::string> kAroundTheRows{
    "QV5318_InitWithOptions", "QV5318_close",    "QV5318_error_message",
    "QV5318_ChannelList",     "QV5318_Initiate", "QV5318_FetchMultiPoint",
};

// Reads the library file's symbol table afresh at each call, so both tests work from the same
// source and not from a list kept here.
std::vector<std::string> Exported() {
    return operation_lines::ExportedFunctions(QV5318_LIBRARY_FILE);
}

std::string Message(ViSession session, ViStatus status) {
    // Zero-filled, so the text is an empty string if the call writes nothing.
    std::array<ViChar, QV5318_ERROR_MESSAGE_SIZE> text{};
    QV5318_error_message(session, status, text.data());
    return text.data();
}

// The lines the simulator received from transcript offset `from` on.
std::string LinesSince(const SimulatorProcess& sim, std::size_t from) {
    std::string lines;
    // Taken once, so the bounds check and the substr see the same text even if the simulator logs
    // more meanwhile. An offset at or past the end gives no lines.
    const std::string transcript = sim.Transcript();
    for (const std::string& line :
         sim_harness::ReceivedLines(from < transcript.size() ? transcript.substr(from) : "")) {
        lines += "  > " + line + "\n";
    }
    return lines;
}

} // namespace

// Compares the library and the tables in both directions: an export without a row fails, and so
// does a row whose operation is no longer exported.
TEST(OperationLines, EachExportedOperationIsCalledHere) {
    const std::vector<std::string> exported = Exported();
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(exported.empty());
    for (const std::string& name : exported) {
        EXPECT_TRUE(kOperationCalls.contains(name) || kAroundTheRows.contains(name))
            << name << " is exported but has no row in kOperationCalls: add how to call it with "
            << "each value its arguments take";
    }
    for (const auto& [name, calls] : kOperationCalls) {
        EXPECT_NE(std::find(exported.begin(), exported.end(), name), exported.end())
            << name << " has a row but the library does not export it";
        // Builds the calls without running them, so no instrument is needed. For the attribute
        // rows this is also where a missing entry in kAttributeValues is reported.
        EXPECT_FALSE(calls().empty()) << name;
    }
}

// Opens one session, makes every call of every row on it, then runs a normal scan and finally asks
// the instrument itself for errors. The calls share the session, so each one meets the settings
// the earlier ones left.
TEST(OperationLines, TheSimulatedInstrumentTakesEveryLineOfEveryCall) {
    // Started before the open, which needs something to answer on ASRL1.
    SimulatorProcess sim({}, Asrl1::PointAtLink);
    ViSession session = VI_NULL;
    ASSERT_EQ(QV5318_InitWithOptions("ASRL1::INSTR", VI_TRUE, VI_TRUE, kOptions, &session),
              VI_SUCCESS)
        << Message(session, VI_NULL) << sim.Transcript();
    const ViSession channels = QV5318_ChannelList(session, "101:110");
    // Fatal, because most rows run on this channel session.
    ASSERT_NE(channels, VI_NULL) << Message(session, IVI_ERROR_UNKNOWN_CHANNEL_NAME);

    int made = 0;
    // Follows the library's symbol table order, not the map's alphabetical one, so no row may
    // depend on another having run first.
    for (const std::string& name : Exported()) {
        const auto row = kOperationCalls.find(name);
        // Names without a row are either made elsewhere in this test or already reported by the
        // test above.
        if (row == kOperationCalls.end()) {
            continue;
        }
        for (const Call& call : row->second()) {
            // Marks the end of the transcript before the call, so that a failure shows only the
            // lines this call caused. If it grows from 1200 to 1260 characters, LinesSince reads
            // just the last 60.
            const std::size_t before = sim.Transcript().size();
            const ViStatus status = call.run(session, channels);
            ++made;
            // Errors are negative and warnings positive, so a warning passes. The check is not
            // fatal: the remaining calls are still made and one run shows every refusal.
            EXPECT_GE(status, VI_SUCCESS) << name << " (" << call.what
                                          << "): " << Message(session, status) << "\nlines sent:\n"
                                          << LinesSince(sim, before);
        }
    }
    // Catches the case where no exported name matches a row, which would otherwise pass without
    // sending anything.
    EXPECT_GT(made, 0);

    // Pyrova's setup and scan still run after all of that, and end what the test sent.
    for (const ViStatus status : scan_sequence::ConfigureScan(session)) {
        // Stricter than the loop above: a warning fails here too.
        EXPECT_EQ(status, VI_SUCCESS) << Message(session, status);
    }
    EXPECT_EQ(QV5318_Initiate(session), VI_SUCCESS);
    // Room for 20 readings where 10 are expected, so a surplus shows up in `count` instead of
    // being cut off at the expected number.
    std::array<ViReal64, 20> readings{};
    ViInt32 count = 0;
    const ViStatus fetched =
        QV5318_FetchMultiPoint(session, 60000, readings.size(), readings.data(), &count);
    EXPECT_GE(fetched, VI_SUCCESS) << Message(session, fetched);
    EXPECT_EQ(count, 10);
    // Closed before the client below opens the same link, so that the driver and the client do not
    // compete for the reply.
    EXPECT_EQ(QV5318_close(session), VI_SUCCESS);

    // Whatever the driver made of the replies, the instrument's own error queue is empty.
    sim_harness::PtyClient client(sim.LinkPath());
    // The query returns the oldest entry in the queue, or 0 when there is none, so asking once is
    // enough to show whether any earlier line left an error.
    client.Write("SYST:ERR?\n");
    const sim_harness::PtyClient::Read error = client.ReadLine(5s);
    EXPECT_EQ(error.bytes, "0,\"No error\"\n") << sim.Transcript();
}
