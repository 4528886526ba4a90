#include "CommandParser.h"

#include "ScpiText.h"

#include <cctype>

namespace qvsim {
namespace {

bool IsAlpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsMnemonicChar(char c) {
    return IsAlpha(c) || (c >= '0' && c <= '9') || c == '_';
}

// Splits at `separator` outside quotes and, for ',', outside parentheses (a channel list holds
// commas, never a ';'). A quote without its closing quote later in the text, or a stray
// parenthesis, quotes or nests nothing: it spoils its own piece only, so the commands after it
// still run and their queries still get their fields.
std::vector<std::string_view> SplitTopLevel(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if ((c == '"' || c == '\'') && text.find(c, i + 1) != std::string_view::npos) {
            quote = c;
        } else if (c == '(' && separator == ',') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        } else if (c == separator && depth == 0) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

bool ParseHeader(std::string_view header, ParsedCommand& command) {
    // A '?' anywhere makes it a query, so a malformed one ("*IDN?x") still gets its field.
    command.query = header.find('?') != std::string_view::npos;
    if (!header.empty() && header.back() == '?') {
        header.remove_suffix(1);
    }
    if (!header.empty() && header.front() == '*') {
        command.common = true;
        if (header.size() < 2) {
            return false;
        }
        for (char c : header.substr(1)) {
            if (!IsAlpha(c)) {
                return false;
            }
        }
        command.mnemonics.emplace_back(header);
        return true;
    }
    if (!header.empty() && header.front() == ':') {
        command.absolute = true;
        header.remove_prefix(1);
    }
    while (true) {
        const std::size_t colon = header.find(':');
        const std::string_view node = header.substr(0, colon);
        if (node.empty() || !IsAlpha(node.front())) {
            return false;
        }
        for (char c : node) {
            if (!IsMnemonicChar(c)) {
                return false;
            }
        }
        command.mnemonics.emplace_back(node);
        if (colon == std::string_view::npos) {
            return true;
        }
        header.remove_prefix(colon + 1);
    }
}

bool ParseParameter(std::string_view text, Parameter& parameter) {
    text = TrimWhiteSpace(text);
    if (text.empty()) {
        return false;
    }
    parameter.text = std::string(text);
    const char first = text.front();
    if (first == '(') {
        parameter.kind = ParameterKind::ChannelList;
        return text.back() == ')';
    }
    if (first == '"' || first == '\'') {
        parameter.kind = ParameterKind::String;
        return text.size() >= 2 && text.back() == first;
    }
    if (IsAlpha(first)) {
        parameter.kind = ParameterKind::Word;
        for (char c : text) {
            if (!IsMnemonicChar(c)) {
                return false;
            }
        }
        return true;
    }
    parameter.kind = ParameterKind::Number;
    return LooksNumeric(text);
}

ParsedCommand ParseCommand(std::string_view text) {
    ParsedCommand command;
    std::size_t headerEnd = 0;
    while (headerEnd < text.size() && !IsWhiteSpace(text[headerEnd])) {
        ++headerEnd;
    }
    const std::string_view header = text.substr(0, headerEnd);
    if (!ParseHeader(header, command)) {
        command.error = ScpiError::SyntaxError;
        return command;
    }
    const std::string_view rest = TrimWhiteSpace(text.substr(headerEnd));
    if (rest.empty()) {
        return command;
    }
    for (std::string_view piece : SplitTopLevel(rest, ',')) {
        Parameter parameter;
        if (!ParseParameter(piece, parameter)) {
            command.error = ScpiError::SyntaxError;
            command.parameters.clear();
            return command;
        }
        command.parameters.push_back(std::move(parameter));
    }
    return command;
}

} // namespace

std::vector<ParsedCommand> ParseProgramMessage(std::string_view line) {
    std::vector<ParsedCommand> commands;
    for (std::string_view piece : SplitTopLevel(line, ';')) {
        piece = TrimWhiteSpace(piece);
        if (piece.empty()) {
            continue;
        }
        commands.push_back(ParseCommand(piece));
    }
    return commands;
}

} // namespace qvsim
