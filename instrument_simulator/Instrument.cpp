#include "Instrument.h"

#include "CommandParser.h"
#include "CommandTable.h"
#include "ScpiText.h"

namespace qvsim {
namespace {

struct Resolved {
    const void* entry = nullptr; // the table entry, to tell headers apart whatever their spelling
    const CommandHandler* set = nullptr;
    const CommandHandler* query = nullptr;
    bool found = false;
};

Resolved FindCommon(const std::string& name) {
    for (const CommonEntry& entry : CommonCommandTable()) {
        if (EqualsIgnoringCase(entry.name, name)) {
            return {&entry, entry.set ? &entry.set : nullptr, entry.query ? &entry.query : nullptr,
                    true};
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
            return {&entry, entry.set ? &entry.set : nullptr, entry.query ? &entry.query : nullptr,
                    true};
        }
    }
    return {};
}

// The entry `header` names, as a whole header from the root; null when it names none.
const void* EntryOf(std::string_view header) {
    const std::vector<ParsedCommand> commands = ParseProgramMessage(header);
    if (commands.size() != 1 || commands.front().error != ScpiError::None ||
        !commands.front().parameters.empty()) {
        return nullptr;
    }
    const ParsedCommand& command = commands.front();
    if (command.common) {
        return FindCommon(command.mnemonics.front()).entry;
    }
    std::vector<std::string> path;
    return FindCommand(command.mnemonics, path).entry;
}

} // namespace

bool IsKnownHeader(std::string_view header) {
    return EntryOf(header) != nullptr;
}

namespace {

std::string JoinFields(const std::vector<std::string>& fields, std::string_view lineEnd) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            text += ';';
        }
        text += fields[i];
    }
    return text + std::string(lineEnd);
}

} // namespace

Instrument::Instrument(const ScenarioConfig& scenario, InstrumentOptions options)
    : m_scenario(scenario), m_options(std::move(options)) {}

void Instrument::ClearFaults() {
    Personality personality = std::move(m_options.personality);
    m_options = InstrumentOptions{};
    m_options.personality = std::move(personality);
}

void Instrument::ReportInputOverrun() {
    m_errors.Push(ScpiError::InputBufferOverrun);
}

Response Instrument::Execute(std::string_view line, SimTime now) {
    State state{m_settings, m_errors, m_scan, m_scenario, m_options};
    std::vector<std::string> fields;
    std::vector<std::string> path; // the current node; a line starts at the root
    SimTime time = now;

    const Personality& personality = m_options.personality;
    const void* unknown = personality.unknownHeader ? EntryOf(*personality.unknownHeader) : nullptr;
    const std::string_view lineEnd = personality.crlf ? "\r\n" : "\n";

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
            if (handler == nullptr || (unknown != nullptr && resolved.entry == unknown)) {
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
            if (command.query && personality.errorReplies) {
                // The error in place of the whole reply; nothing after it runs.
                return Response{FormatError(error) + std::string(lineEnd), time};
            }
        }
        if (personality.AbortsLine(error)) {
            // The rest of the line is discarded, and the failed query has no field; the fields
            // of the queries before it are answered.
            break;
        }
        if (command.query) {
            fields.push_back(std::move(field));
        }
    }

    Response response{{}, time};
    if (!fields.empty()) {
        response.text = JoinFields(fields, lineEnd);
    }
    return response;
}

} // namespace qvsim
