// A mutex that knows how many such locks the calling thread holds.
//
// No thread may wait for the GUI thread (gui::call) while it holds a store, link, state or curve
// lock: the GUI thread may need that same lock to answer. Guarding those with tracked_mutex lets
// the bridge refuse such a wait at once instead of deadlocking now and then. The count is one
// thread-local integer; AXION_LOCK_CHECKS=0 compiles it out.
#pragma once

#include <mutex>

#ifndef AXION_LOCK_CHECKS
#define AXION_LOCK_CHECKS 1
#endif

namespace axion {

namespace detail {
#if AXION_LOCK_CHECKS
inline thread_local int t_tracked_locks = 0;
#endif
} // namespace detail

// How many tracked locks the calling thread holds now (always 0 when the checks are off).
inline int tracked_locks_held() {
#if AXION_LOCK_CHECKS
    return detail::t_tracked_locks;
#else
    return 0;
#endif
}

// For a lock of another shape (the link's turn-taking lock): call these on taking and giving it
// up, so it counts like a tracked_mutex.
inline void note_tracked_lock_taken() {
#if AXION_LOCK_CHECKS
    ++detail::t_tracked_locks;
#endif
}
inline void note_tracked_lock_given_up() {
#if AXION_LOCK_CHECKS
    --detail::t_tracked_locks;
#endif
}

// Drop-in for std::mutex (lock, try_lock, unlock), so std::lock_guard, std::unique_lock and
// std::scoped_lock work with it unchanged.
class tracked_mutex {
public:
    tracked_mutex() = default;
    tracked_mutex(const tracked_mutex&) = delete;
    tracked_mutex& operator=(const tracked_mutex&) = delete;

    void lock() {
        m_.lock();
#if AXION_LOCK_CHECKS
        ++detail::t_tracked_locks;
#endif
    }
    bool try_lock() {
        if (!m_.try_lock()) return false;
#if AXION_LOCK_CHECKS
        ++detail::t_tracked_locks;
#endif
        return true;
    }
    void unlock() {
#if AXION_LOCK_CHECKS
        --detail::t_tracked_locks;
#endif
        m_.unlock();
    }

private:
    std::mutex m_;
};

} // namespace axion
