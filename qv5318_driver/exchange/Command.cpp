#include "Command.h"

namespace qv5318 {

std::string CommandText(const Command& command, const ChannelSet& channels) {
    std::string text(command.header);
    if (!command.value.empty()) {
        text += ' ';
        text += command.value;
    }
    if (command.perChannel) {
        text += command.value.empty() ? " (@" : ",(@";
        text += channels.text;
        text += ')';
    }
    return text;
}

} // namespace qv5318
