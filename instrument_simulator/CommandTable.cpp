#include "CommandTable.h"

#include "ParameterRules.h"
#include "ScpiText.h"
#include "SettingCommands.h"

#include <optional>

namespace qvsim {
namespace {

void SetScanList(CommandContext& ctx) {
    if (!CountParameters(ctx, 1, 1)) {
        return;
    }
    const Parameter& parameter = ctx.parameters[0];
    if (parameter.kind != ParameterKind::ChannelList) {
        ctx.Fail(ScpiError::DataTypeError);
        return;
    }
    if (auto channels = ReadChannels(ctx, &parameter)) {
        ctx.state.settings.scanList = std::move(*channels);
    }
}

void QueryScanList(CommandContext& ctx) {
    if (!CountParameters(ctx, 0, 0)) {
        return;
    }
    ctx.field = "(@";
    const std::vector<int>& list = ctx.state.settings.scanList;
    for (std::size_t i = 0; i < list.size(); ++i) {
        ctx.field += (i > 0 ? "," : "") + std::to_string(list[i]);
    }
    ctx.field += ')';
}

// INIT: starts a scan, or says why not. A refused scan also drops the previous readings.
bool StartScan(CommandContext& ctx) {
    ScanState& scan = ctx.state.scan;
    if (scan.RunningAt(ctx.now)) {
        ctx.Fail(ScpiError::InitIgnored);
        return false;
    }
    const InstrumentSettings& settings = ctx.state.settings;
    const auto readingCount = static_cast<std::size_t>(settings.triggerCount) *
                              static_cast<std::size_t>(settings.sampleCount);
    if (settings.terminals == Terminals::Front || settings.scanList.empty() ||
        readingCount > kReadingMemory) {
        ctx.Fail(ScpiError::SettingsConflict);
        scan = ScanState{};
        return false;
    }
    scan.taken = true;
    scan.readings = TakeScan(settings, ctx.now, ctx.state.scenario);
    scan.end = scan.readings.back().doneAt;
    return true;
}

void Initiate(CommandContext& ctx) {
    if (CountParameters(ctx, 0, 0)) {
        StartScan(ctx);
    }
}

void Abort(CommandContext& ctx) {
    if (!CountParameters(ctx, 0, 0)) {
        return;
    }
    ScanState& scan = ctx.state.scan;
    if (scan.RunningAt(ctx.now)) {
        std::erase_if(scan.readings, [&](const Reading& r) { return r.doneAt > ctx.now; });
        scan.end = ctx.now;
    }
}

void AnswerReadings(CommandContext& ctx) {
    ScanState& scan = ctx.state.scan;
    if (!scan.taken) {
        ctx.Fail(ScpiError::DataCorruptOrStale);
        return;
    }
    if (scan.RunningAt(ctx.now)) {
        ctx.now = scan.end; // FETC? waits for the scan to finish
    }
    if (scan.readings.empty()) {
        ctx.Fail(ScpiError::DataCorruptOrStale);
        return;
    }
    const std::size_t count = ctx.state.options.floodFetchCount
                                  ? static_cast<std::size_t>(*ctx.state.options.floodFetchCount)
                                  : scan.readings.size();
    ctx.field.reserve(count * 15);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            ctx.field += ',';
        }
        const double value = scan.readings[i % scan.readings.size()].value;
        ctx.field +=
            ctx.state.options.personality.shortReadings ? FormatShortest(value) : FormatNr3(value);
    }
}

void Fetch(CommandContext& ctx) {
    if (CountParameters(ctx, 0, 0)) {
        AnswerReadings(ctx);
    }
}

void Read(CommandContext& ctx) {
    if (CountParameters(ctx, 0, 0) && StartScan(ctx)) {
        AnswerReadings(ctx);
    }
}

void NextError(CommandContext& ctx) {
    if (CountParameters(ctx, 0, 0)) {
        ctx.field = ctx.state.errors.PopFormatted();
    }
}

std::vector<CommandEntry> BuildTable() {
    std::vector<CommandEntry> table = SettingCommands();
    table.push_back({HeaderPattern("ROUTe:SCAN"), SetScanList, QueryScanList});
    table.push_back({HeaderPattern("SYSTem:ERRor[:NEXT]"), {}, NextError});
    table.push_back({HeaderPattern("INITiate[:IMMediate]"), Initiate, {}});
    table.push_back({HeaderPattern("ABORt"), Abort, {}});
    table.push_back({HeaderPattern("FETCh"), {}, Fetch});
    table.push_back({HeaderPattern("READ"), {}, Read});
    return table;
}

std::vector<CommonEntry> BuildCommonTable() {
    auto noParameters = [](CommandHandler handler) {
        return CommandHandler([handler](CommandContext& ctx) {
            if (CountParameters(ctx, 0, 0)) {
                handler(ctx);
            }
        });
    };
    return {
        {"*IDN", {}, noParameters([](CommandContext& ctx) {
             ctx.field = "QVLABS," + ctx.state.options.idnModel + ",SIM005318,1.0.0";
         })},
        {"*RST",
         noParameters([](CommandContext& ctx) {
             ctx.state.settings = InstrumentSettings{};
             ctx.state.scan = ScanState{};
         }),
         {}},
        {"*CLS", noParameters([](CommandContext& ctx) { ctx.state.errors.Clear(); }), {}},
        {"*OPC", {}, noParameters([](CommandContext& ctx) {
             if (ctx.state.scan.RunningAt(ctx.now)) {
                 ctx.now = ctx.state.scan.end;
             }
             ctx.field = "1";
         })},
        {"*ESE",
         [](CommandContext& ctx) {
             if (CountParameters(ctx, 1, 1)) {
                 if (const auto value = ReadValue(ctx, ctx.parameters[0], Integer(0, 255))) {
                     ctx.state.errors.SetEventEnable(static_cast<int>(*value));
                 }
             }
         },
         noParameters([](CommandContext& ctx) {
             ctx.field = std::to_string(ctx.state.errors.EventEnable());
         })},
        {"*ESR", {}, noParameters([](CommandContext& ctx) {
             ctx.field = std::to_string(ctx.state.errors.TakeEventStatus());
         })},
        // The self-test every IEEE 488.2 instrument answers: 0, passed; it changes nothing.
        {"*TST", {}, noParameters([](CommandContext& ctx) { ctx.field = "0"; })},
    };
}

} // namespace

const std::vector<CommandEntry>& CommandTable() {
    static const std::vector<CommandEntry> table = BuildTable();
    return table;
}

const std::vector<CommonEntry>& CommonCommandTable() {
    static const std::vector<CommonEntry> table = BuildCommonTable();
    return table;
}

} // namespace qvsim
