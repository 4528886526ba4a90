// The handles the driver hands out: sessions and the channel sessions made from them.
#pragma once

#include "ChannelList.h"
#include "Session.h"

#include <QV5318.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace qv5318 {

struct SessionTarget {
    std::shared_ptr<Session> session;
    std::shared_ptr<const ChannelSet> channels; // null for the session itself
    ViSession root = VI_NULL;                   // the session a channel session belongs to
};

class SessionTable {
public:
    static SessionTable& Instance();

    // Handles count up and skip 0 and values in use, so a closed one is not handed out again
    // until the counter wraps.
    ViSession Add(std::shared_ptr<Session> session);
    std::optional<SessionTarget> Find(ViSession handle) const;
    // The channel session of (root, set), made on first use; VI_NULL when root is not a session.
    ViSession ChannelSession(ViSession root, const ChannelSet& set);
    // Takes a session and its channel sessions out of the table; null when `root` is not a session.
    std::shared_ptr<Session> Remove(ViSession root);

    std::size_t Size() const;

private:
    ViSession NextHandle();

    mutable std::mutex m_mutex;
    std::unordered_map<ViSession, SessionTarget> m_entries;
    std::map<std::pair<ViSession, std::string>, ViSession> m_channelSessions;
    ViSession m_next = 0x00010001;
};

} // namespace qv5318
