// qv5318-ports show: the device each ASRLn::INSTR opens, and what says so.
#include "ToolSupport.h"

#include <set>

namespace qv5318_ports {

int Show(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io) {
    if (!arguments.empty()) {
        return io.Usage("show takes no arguments");
    }
    const qv5318::AliasSources sources = SourcesOf(context);
    const qv5318::AliasFiles files = qv5318::LoadAliasFiles(sources);
    if (!files.problem.empty()) {
        io.Note(files.problem + " The driver opens no port until it is fixed.");
        return kFailed;
    }
    std::set<int> numbers{1};
    for (const qv5318::PortsFile* file : {&files.user, &files.system}) {
        for (const qv5318::PortsFileEntry& entry : file->ports) {
            numbers.insert(entry.number);
        }
    }
    for (const auto& [name, value] : context.environment) {
        if (name.starts_with("QV5318_ASRL")) {
            if (const std::optional<int> n = qv5318::ParseAliasName(name.substr(7))) {
                numbers.insert(*n);
            }
        }
    }
    // ASRL1 to the highest port named anywhere, with the defaults between (the first few).
    constexpr int kShownDefaults = 16;
    int status = kDone;
    struct Row {
        std::string name, device, rate, source;
    };
    std::vector<Row> rows;
    for (int n = 1; n <= *numbers.rbegin(); ++n) {
        if (n > kShownDefaults && !numbers.contains(n)) {
            continue; // past the first few, only the ports named somewhere
        }
        const qv5318::PortLookup lookup = qv5318::ResolveAlias(n, sources, files);
        Row row{"ASRL" + std::to_string(n) + "::INSTR", lookup.port.device,
                std::to_string(lookup.port.baud) + " baud", ""};
        switch (lookup.source) {
        case qv5318::PortSource::Variable:
            row.source = "variable " + lookup.port.variable;
            break;
        case qv5318::PortSource::UserFile:
        case qv5318::PortSource::SystemFile:
            row.source = lookup.port.origin.substr(lookup.port.origin.find(" in ") + 4);
            break;
        case qv5318::PortSource::Default:
            row.source = "default";
            break;
        }
        if (lookup.status != VI_SUCCESS) {
            io.Note(lookup.detail);
            row.device = "(unusable)";
            row.rate = "";
            status = kFailed;
        }
        rows.push_back(row);
    }
    const std::optional<qv5318::TraceSetting> trace = qv5318::ResolveTrace(sources, files);
    rows.push_back(Row{"trace", trace ? trace->path : "off", "",
                       trace ? trace->origin : "neither QV5318_TRACE nor a ports.conf sets one"});
    std::size_t widths[3] = {0, 0, 0};
    for (const Row& row : rows) {
        widths[0] = std::max(widths[0], row.name.size());
        widths[1] = std::max(widths[1], row.device.size());
        widths[2] = std::max(widths[2], row.rate.size());
    }
    for (const Row& row : rows) {
        io.out << Padded(row.name, widths[0] + 2) << Padded(row.device, widths[1] + 2)
               << Padded(row.rate, widths[2] + 2) << row.source << '\n';
    }
    return status;
}

} // namespace qv5318_ports
