// qv5318-ports show: the device each ASRLn::INSTR opens, what says so, and whether the driver
// trusts each ports.conf.
#include "DetailText.h"
#include "ToolSupport.h"

#include <set>

namespace qv5318_ports {
namespace {

// "9600 baud", and what else the port's value sets: a raw network line's rate only times the
// replies, and a port may have a reply timeout of its own.
std::string RateText(const qv5318::PortConfig& port) {
    std::string text = std::to_string(port.baud) + " baud";
    if (!qv5318::LineKindOf(port.kind).setsBaud) {
        text += " (times replies only)";
    }
    if (port.replyTimeoutMs) {
        text += ", timeout " + qv5318::FormatPortTimeout(*port.replyTimeoutMs);
    }
    return text;
}

struct Row {
    std::string name, device, rate, source;
};

std::string Standing(const qv5318::PortsFile& file) {
    switch (file.trust) {
    case qv5318::PortsFile::Trust::Missing:
        return file.problem.empty() ? "not there" : "cannot be read";
    case qv5318::PortsFile::Trust::Refused:
        return "not trusted: others may change it, so the driver reads none of it";
    case qv5318::PortsFile::Trust::Trusted:
        return file.problem.empty() ? "trusted: only its owner and root may change it"
                                    : "trusted, but it has a bad line";
    }
    return "";
}

// "user file    ~/.config/qv5318/ports.conf: trusted: ...", for each file the driver reads.
void PrintFiles(const qv5318::AliasFiles& files, const qv5318::AliasSources& sources,
                std::size_t width, const Streams& io) {
    for (const auto& [label, file] :
         {std::pair{"user file", &files.user}, std::pair{"system file", &files.system}}) {
        if (file->path.empty()) {
            io.out << Padded(label, width) << "none: neither XDG_CONFIG_HOME nor HOME is set\n";
            continue;
        }
        io.out << Padded(label, width) << qv5318::ShownPath(file->path, sources.home) << ": "
               << Standing(*file) << '\n';
    }
}

std::set<int> NamedPorts(const qv5318::AliasFiles& files, const ToolContext& context) {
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
    return numbers;
}

std::string SourceOf(const qv5318::PortLookup& lookup) {
    switch (lookup.source) {
    case qv5318::PortSource::Variable:
        return "variable " + lookup.port.variable;
    case qv5318::PortSource::UserFile:
    case qv5318::PortSource::SystemFile:
        return lookup.port.origin.substr(lookup.port.origin.find(" in ") + 4);
    case qv5318::PortSource::Default:
        return "default";
    }
    return "";
}

} // namespace

int Show(const std::vector<std::string>& arguments, const ToolContext& context, const Streams& io) {
    if (!arguments.empty()) {
        return io.Usage("show takes no arguments");
    }
    constexpr std::size_t kLabelWidth = 14; // "ASRL16::INSTR" and two blanks
    const qv5318::AliasSources sources = SourcesOf(context);
    const qv5318::AliasFiles files = qv5318::LoadAliasFiles(sources);
    if (!files.problem.empty() && !files.OnlyUnreadable()) {
        PrintFiles(files, sources, kLabelWidth, io);
        for (const qv5318::PortsFile* file : {&files.user, &files.system}) {
            if (!file->problem.empty()) {
                io.Note(file->problem + " The driver opens no port until it is fixed.");
            }
        }
        return kFailed;
    }
    int status = kDone;
    if (!files.problem.empty()) {
        // A file that cannot be read stops only the ports no variable names.
        for (const qv5318::PortsFile* file : {&files.user, &files.system}) {
            if (!file->problem.empty()) {
                io.Note(file->problem +
                        " Until it is fixed the driver opens only the ports a QV5318_ASRLn "
                        "variable names.");
            }
        }
        status = kFailed;
    }
    const std::set<int> numbers = NamedPorts(files, context);
    // ASRL1 to the highest port named anywhere, with the defaults between (the first few).
    constexpr int kShownDefaults = 16;
    std::vector<Row> rows;
    for (int n = 1; n <= *numbers.rbegin(); ++n) {
        if (n > kShownDefaults && !numbers.contains(n)) {
            continue; // past the first few, only the ports named somewhere
        }
        const qv5318::PortLookup lookup = qv5318::ResolveAlias(n, sources, files);
        Row row{"ASRL" + std::to_string(n) + "::INSTR", WholePath(lookup.port.device),
                RateText(lookup.port), SourceOf(lookup)};
        if (!qv5318::RefuseConsoleDefault(lookup, sources).Ok()) {
            row.source = "default, the system console: the driver does not open it";
        }
        if (lookup.status != VI_SUCCESS) {
            if (lookup.detail != files.problem) {
                io.Note(lookup.detail);
            }
            row.device = "(unusable)";
            row.rate = "";
            status = kFailed;
        }
        rows.push_back(row);
    }
    const std::optional<qv5318::TraceSetting> trace = qv5318::ResolveTrace(sources, files);
    rows.push_back(Row{"trace", trace ? WholePath(trace->path) : "off", "",
                       trace ? trace->origin : "neither QV5318_TRACE nor a ports.conf sets one"});
    std::size_t widths[3] = {kLabelWidth - 2, 0, 0};
    for (const Row& row : rows) {
        widths[0] = std::max(widths[0], row.name.size());
        widths[1] = std::max(widths[1], row.device.size());
        widths[2] = std::max(widths[2], row.rate.size());
    }
    for (const Row& row : rows) {
        io.out << Padded(row.name, widths[0] + 2) << Padded(row.device, widths[1] + 2)
               << Padded(row.rate, widths[2] + 2) << row.source << '\n';
    }
    PrintFiles(files, sources, widths[0] + 2, io);
    return status;
}

} // namespace qv5318_ports
