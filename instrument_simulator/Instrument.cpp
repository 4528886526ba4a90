#include "Instrument.h"

#include "CommandParser.h"
#include "CommandTable.h"
#include "ScpiText.h"

namespace qvsim {
namespace {

struct Resolved {
    const CommandHandler* set = nullptr;
    const CommandHandler* query = nullptr;
    bool found = false;
};

Resolved FindCommon(const std::string& name) {
    for (const CommonEntry& entry : CommonCommandTable()) {
        if (EqualsIgnoringCase(entry.name, name)) {
            return {entry.set ? &entry.set : nullptr, entry.query ? &entry.query : nullptr, true};
        }
    }
    return {};
}

// Finds the header's command; on success `path` becomes the node relative headers after it
// start from.
Resolved FindCommand(const std::vector<std::string>& nodes, std::vector<std::string>& path) {
    for (const CommandEntry& entry : CommandTable()) {
        const HeaderPattern::Match match = entry.pattern.MatchNodes(nodes);
        if (match.matched) {
            path = nodes;
            if (match.leafWritten) {
                path.pop_back();
            }
            return {entry.set ? &entry.set : nullptr, entry.query ? &entry.query : nullptr, true};
        }
    }
    return {};
}

} // namespace

Instrument::Instrument(const ScenarioConfig& scenario, InstrumentOptions options)
    : m_scenario(scenario), m_options(std::move(options)) {}

void Instrument::ReportInputOverrun() {
    m_errors.Push(ScpiError::InputBufferOverrun);
}

Response Instrument::Execute(std::string_view line, SimTime now) {
    State state{m_settings, m_errors, m_scan, m_scenario, m_options};
    std::vector<std::string> fields;
    std::vector<std::string> path; // the current node; a line starts at the root
    SimTime time = now;

    for (const ParsedCommand& command : ParseProgramMessage(line)) {
        ScpiError error = command.error;
        std::string field;
        if (error == ScpiError::None) {
            Resolved resolved;
            if (command.common) {
                resolved = FindCommon(command.mnemonics.front());
            } else {
                std::vector<std::string> nodes =
                    command.absolute ? std::vector<std::string>{} : path;
                nodes.insert(nodes.end(), command.mnemonics.begin(), command.mnemonics.end());
                resolved = FindCommand(nodes, path);
            }
            const CommandHandler* handler = command.query ? resolved.query : resolved.set;
            if (handler == nullptr) {
                error = ScpiError::UndefinedHeader;
            } else {
                CommandContext context{state, command.parameters, time, {}, ScpiError::None};
                (*handler)(context);
                time = context.now;
                error = context.error;
                field = std::move(context.field);
            }
        }
        if (error != ScpiError::None) {
            m_errors.Push(error);
            field.clear();
        }
        if (command.query) {
            fields.push_back(std::move(field));
        }
    }

    Response response{{}, time};
    if (!fields.empty()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) {
                response.text += ';';
            }
            response.text += fields[i];
        }
        response.text += '\n';
    }
    return response;
}

} // namespace qvsim
