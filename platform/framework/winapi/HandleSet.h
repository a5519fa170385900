#pragma once
// The handles of one kind that are handed out and not yet destroyed, so that a stale or foreign
// handle is refused, never dereferenced. Safe on any thread.

#include <mutex>
#include <unordered_set>

namespace qvpn {

template <class Handle>
class HandleSet {
public:
    void Add(Handle handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_live.insert(handle);
    }
    // False when the handle was not live.
    bool Remove(Handle handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_live.erase(handle) != 0;
    }
    bool Contains(Handle handle) const {
        if (!handle)
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_live.count(handle) != 0;
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_set<Handle> m_live;
};

} // namespace qvpn
