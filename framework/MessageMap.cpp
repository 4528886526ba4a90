#include "MessageMap.h"

namespace fw {

const MessageMap* CommandTarget::LookupMessageMap() const {
    static const MessageMap map(nullptr, {});
    return &map;
}

bool CommandTarget::Dispatch(Message& message) {
    for (const MessageMap* map = LookupMessageMap(); map; map = map->base) {
        for (const MessageEntry& entry : map->entries) {
            if (entry.kind == message.kind &&
                (entry.kind != MessageKind::Command || entry.id == message.id)) {
                entry.call(*this, message);
                return true;
            }
        }
    }
    return false;
}

} // namespace fw
