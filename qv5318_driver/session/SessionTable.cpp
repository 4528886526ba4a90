#include "SessionTable.h"

namespace qv5318 {

SessionTable& SessionTable::Instance() {
    static SessionTable table;
    return table;
}

ViSession SessionTable::NextHandle() {
    while (m_next == VI_NULL || m_entries.count(m_next) != 0) {
        ++m_next;
    }
    return m_next++;
}

ViSession SessionTable::Add(std::shared_ptr<Session> session) {
    std::lock_guard lock(m_mutex);
    const ViSession handle = NextHandle();
    m_entries.emplace(handle, SessionTarget{std::move(session), nullptr, handle});
    return handle;
}

std::optional<SessionTarget> SessionTable::Find(ViSession handle) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(handle);
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    return found->second;
}

ViSession SessionTable::ChannelSession(ViSession root, const ChannelSet& set) {
    std::lock_guard lock(m_mutex);
    const auto rootEntry = m_entries.find(root);
    if (rootEntry == m_entries.end() || rootEntry->second.channels) {
        return VI_NULL;
    }
    std::pair key{root, set.text};
    const auto existing = m_channelSessions.find(key);
    if (existing != m_channelSessions.end()) {
        return existing->second;
    }
    const ViSession handle = NextHandle();
    m_entries.emplace(handle, SessionTarget{rootEntry->second.session,
                                            std::make_shared<const ChannelSet>(set), root});
    m_channelSessions.emplace(std::move(key), handle);
    return handle;
}

std::shared_ptr<Session> SessionTable::Remove(ViSession root) {
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(root);
    if (found == m_entries.end() || found->second.channels) {
        return nullptr;
    }
    std::shared_ptr<Session> session = std::move(found->second.session);
    m_entries.erase(found);
    auto channel = m_channelSessions.lower_bound(std::pair{root, std::string()});
    while (channel != m_channelSessions.end() && channel->first.first == root) {
        m_entries.erase(channel->second);
        channel = m_channelSessions.erase(channel);
    }
    return session;
}

std::size_t SessionTable::Size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace qv5318
