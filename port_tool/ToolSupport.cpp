#include "ToolSupport.h"

#include "DetailText.h"

namespace qv5318_ports {

std::string WholePath(const std::string& path) {
    return qv5318::Printable(path, std::string::npos);
}

qv5318::AliasSources SourcesOf(const ToolContext& context) {
    const std::map<std::string, std::string>* environment = &context.environment;
    auto variable = [environment](const std::string& name) -> std::optional<std::string> {
        const auto found = environment->find(name);
        if (found == environment->end()) {
            return std::nullopt;
        }
        return found->second;
    };
    qv5318::AliasSources sources = qv5318::SourcesFrom(
        variable, context.systemFile.empty() ? qv5318::kSystemPortsFile : context.systemFile);
    sources.trust = context.trust;
    sources.consoles = {context.consolesFile.string(), context.sysRoot.string()};
    return sources;
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

bool TakeOption(const std::vector<std::string>& arguments, std::size_t& i, const std::string& name,
                std::optional<std::string>& value, bool& missing) {
    const std::string& argument = arguments[i];
    if (argument == name) {
        if (i + 1 == arguments.size()) {
            missing = true;
            return true;
        }
        value = arguments[++i];
        return true;
    }
    if (argument.starts_with(name + "=")) {
        value = argument.substr(name.size() + 1);
        return true;
    }
    return false;
}

} // namespace qv5318_ports
