// The live Simple MAPI sessions of a process. A caller holds a handle, a
// number this table gave out and never gives again; every call checks it
// against the live sessions, so a stale or made-up handle reaches nothing.
// At most kSharedMax sessions are shared: a shared log-on of a user whose
// name (regardless of case) is already shared takes that session, with one
// more reference.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mapi/simple_mapi.h"

namespace mapi {

constexpr size_t kSharedMax = 12;

// A handle with its top bit set counts as negative.
bool IsNegativeHandle(Lhandle handle);

template <class Session> class SessionTable {
  public:
    using Ptr = std::shared_ptr<Session>;

    // Makes session live (not shared, one reference); returns its handle.
    Lhandle Add(Ptr session, const std::string& userName) {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry e{++lastHandle_, std::move(session), userName, 1, false};
        entries_.push_back(std::move(e));
        return entries_.back().handle;
    }

    // The session of a live handle, else null.
    Ptr Find(Lhandle handle) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const Entry* e = find(handle);
        return e ? e->session : nullptr;
    }

    struct ShareResult {
        MapiResult result = SuccessSuccess;
        Lhandle handle = 0; // the session to use from now on
        Ptr dropped;        // the new session, when an older one took its place
    };
    // Puts the live session of handle into the shared table, or, when a
    // session of the same user is shared already, drops the new one and
    // gives the older one another reference. A full table refuses with
    // MAPI_E_TOO_MANY_SESSIONS and leaves the session as it was.
    ShareResult Share(Lhandle handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        ShareResult r;
        Entry* e = find(handle);
        if (!e) {
            r.result = MapiEInvalidSession;
            return r;
        }
        if (e->shared) {
            r.handle = handle;
            return r;
        }
        for (Lhandle h : shared_) {
            Entry* other = find(h);
            if (other && iequal(other->userName, e->userName)) {
                other->references++;
                r.handle = h;
                r.dropped = e->session;
                erase(handle);
                return r;
            }
        }
        if (shared_.size() >= kSharedMax) {
            r.result = MapiETooManySessions;
            return r;
        }
        e->shared = true;
        shared_.push_back(handle);
        r.handle = handle;
        return r;
    }

    // The default shared session (the last of the shared table), 0 when none.
    Lhandle DefaultShared() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return shared_.empty() ? 0 : shared_.back();
    }

    // One more reference to a live session; false for a dead handle.
    bool AddReference(Lhandle handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry* e = find(handle);
        if (!e) return false;
        e->references++;
        return true;
    }

    struct ReleaseResult {
        bool live = false; // the handle named a live session
        Ptr ended;         // the session to end now (no reference is left)
    };
    // Drops one reference, or every one with all; a session with no
    // reference left is no longer live and is handed back to be ended.
    ReleaseResult Release(Lhandle handle, bool all) {
        std::lock_guard<std::mutex> lock(mutex_);
        ReleaseResult r;
        Entry* e = find(handle);
        if (!e) return r;
        r.live = true;
        if (!e->shared || all || e->references <= 1) {
            r.ended = e->session;
            erase(handle);
        } else {
            e->references--;
        }
        return r;
    }

    bool IsShared(Lhandle handle) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const Entry* e = find(handle);
        return e && e->shared;
    }
    int References(Lhandle handle) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const Entry* e = find(handle);
        return e ? e->references : 0;
    }
    size_t SharedCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return shared_.size();
    }
    size_t LiveCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_.size();
    }
    // Every live session, emptied (the library is unloaded).
    std::vector<Ptr> TakeAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Ptr> all;
        for (Entry& e : entries_)
            all.push_back(std::move(e.session));
        entries_.clear();
        shared_.clear();
        return all;
    }

  private:
    struct Entry {
        Lhandle handle;
        Ptr session;
        std::string userName;
        int references;
        bool shared;
    };

    static bool iequal(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]);
            unsigned char y = static_cast<unsigned char>(b[i]);
            if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
            if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
            if (x != y) return false;
        }
        return true;
    }
    Entry* find(Lhandle handle) {
        if (handle == 0 || IsNegativeHandle(handle)) return nullptr;
        for (Entry& e : entries_)
            if (e.handle == handle) return &e;
        return nullptr;
    }
    const Entry* find(Lhandle handle) const {
        return const_cast<SessionTable*>(this)->find(handle);
    }
    void erase(Lhandle handle) {
        for (size_t i = 0; i < shared_.size(); ++i)
            if (shared_[i] == handle) {
                shared_.erase(shared_.begin() + static_cast<long>(i));
                break;
            }
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].handle == handle) {
                entries_.erase(entries_.begin() + static_cast<long>(i));
                break;
            }
    }

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<Lhandle> shared_; // in the order they were added
    Lhandle lastHandle_ = 0;
};

} // namespace mapi
