// Marshalling work onto the GUI thread, the only thread that touches Tcl.
//
// Rules that keep this free of deadlocks: no thread holds a lock (link, curve or state lock) while
// it waits on gui::call (with axion::tracked_mutex the call is refused at once); the GUI thread
// never blocks waiting for a worker (to stop one, raise its stop request and let the event loop
// run until it has ended: gui::stop).
//
// Work from other threads runs in the order queued. While one thread's call runs (a box waiting
// for the operator, say), other threads' work waits its turn instead of running inside that wait.
// After shutdown() the bridge is closed: post and call from another thread throw BridgeClosed at
// once, and calls still queued then are failed with it, never left waiting.
#pragma once

#include "foundation/worker.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace tk {
class Obj;
class Arg;
} // namespace tk

namespace gui {

// The bridge was shut down (the program is ending): the work was not and will not be run.
struct BridgeClosed : axion::Cancelled {
    BridgeClosed() : axion::Cancelled("the GUI has closed") {}
};

// gui::call from a thread that holds a tracked lock: the GUI thread might need that lock.
// Also a nested event loop (a dialog, pump, pump_until, stop, tk::update) started by the GUI
// thread while it holds one: work run in that loop might need the same lock.
struct LockHeldError : std::logic_error {
    LockHeldError() : std::logic_error("gui::call while holding a lock") {}
    explicit LockHeldError(const char* what) : std::logic_error(what) {}
};

// Queues `fn` to run on the GUI thread; work queued by one thread runs in the order queued.
// On the GUI thread itself it is queued too (it runs at the next turn of the event loop).
// Throws BridgeClosed after shutdown.
void post(std::function<void()> fn);

// A Tcl object must never reach another thread: results of gui::call are C++ values.
template <class T>
inline constexpr bool is_tcl_value =
    std::is_same_v<T, tk::Obj> || std::is_same_v<T, tk::Arg> || std::is_same_v<T, std::vector<tk::Arg>>;

// Runs `fn` on the GUI thread and waits for a copy of its result; an exception thrown by `fn` is rethrown
// here. On the GUI thread it runs at once. The closure is copied or moved into the queue and
// destroyed on the GUI thread before the caller wakes. Throws BridgeClosed when the bridge is
// closed or closes before `fn` ran, LockHeldError when the caller holds a tracked lock.
template <class F>
    requires(!is_tcl_value<std::decay_t<std::invoke_result_t<std::decay_t<F>&>>>)
auto call(F&& fn) -> std::decay_t<std::invoke_result_t<std::decay_t<F>&>>;

// Runs the event loop until `done()` is true or `timeout` has passed; true when done() held.
// Other threads' work runs in it even inside a running call: whoever pumps wants it to.
// Like every nested event loop, it throws LockHeldError when the caller holds a tracked lock.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// Runs every event that is ready now, without waiting.
void pump();

// Stops a worker from the GUI thread: raises its stop request and runs the event loop until it
// has ended (it may be waiting in gui::call), then joins it. From another thread it just waits.
// Holding a tracked lock, it raises the stop request and throws LockHeldError without waiting.
void stop(axion::Worker& w);

// The toolkit's main loop, until the last main window is gone.
void main_loop();

// Orderly end: closing the root window raises the stop request of every worker and ends the
// main loop; then every worker is waited for (the event loop running, 10 s at most), then the
// bridge is shut down. A worker still running 2 s after that ignores its stop: the process then
// ends at once with status 1 and a line on standard error, since the windows' owners would wait
// for it for good. The interpreter stays until tk::teardown(). From the first call on, SIGTERM,
// SIGINT and SIGHUP run the root window's close request from the event loop, as a window
// manager's close does, unless the process started with that signal ignored (it stays ignored);
// once the close has begun, such a signal ends the process the default way.
void run_until_closed();

// Closes the bridge (GUI thread only): work still queued is not run, calls waiting for it get
// BridgeClosed, and post/call from other threads throw BridgeClosed from then on. Work that
// comes to run after the main window has gone is failed the same way (not run).
void shutdown();
bool closed();

namespace detail {

// A call's result, handed from the GUI thread to the waiting thread.
template <class R>
struct Slot {
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<R>, char, std::optional<R>> value;

    void finish(std::exception_ptr e) {
        {
            std::lock_guard<std::mutex> lk(m);
            error = std::move(e);
            ready = true;
        }
        cv.notify_all();
    }
};

// One unit of queued work: `run` on the GUI thread, or `fail` when the bridge closes first.
struct Job {
    std::function<void()> run;
    std::function<void()> fail;
};

bool on_gui_thread();
void enqueue(Job job);   // throws BridgeClosed
void check_no_locks_held();
void check_no_locks_held_for_loop();   // before a nested event loop, on any thread

} // namespace detail

template <class F>
    requires(!is_tcl_value<std::decay_t<std::invoke_result_t<std::decay_t<F>&>>>)
auto call(F&& fn) -> std::decay_t<std::invoke_result_t<std::decay_t<F>&>> {
    using Fn = std::decay_t<F>;
    // A reference into the GUI thread's data would be read after the GUI thread moved on: the
    // result is always a copy.
    using R = std::decay_t<std::invoke_result_t<Fn&>>;
    if (detail::on_gui_thread()) return fn();
    detail::check_no_locks_held();
    auto slot = std::make_shared<detail::Slot<R>>();
    auto closure = std::make_shared<std::optional<Fn>>(std::forward<F>(fn));
    detail::Job job;
    job.run = [slot, closure] {
        std::exception_ptr err;
        try {
            if constexpr (std::is_void_v<R>) {
                (**closure)();
            } else {
                slot->value.emplace((**closure)());
            }
        } catch (...) {
            err = std::current_exception();
        }
        // Nothing of the caller's closure may outlive its wait.
        closure->reset();
        slot->finish(err);
    };
    job.fail = [slot, closure] {
        closure->reset();
        slot->finish(std::make_exception_ptr(BridgeClosed()));
    };
    detail::enqueue(std::move(job));
    std::unique_lock<std::mutex> lk(slot->m);
    slot->cv.wait(lk, [&] { return slot->ready; });
    if (slot->error) std::rethrow_exception(slot->error);
    if constexpr (!std::is_void_v<R>) return std::move(*slot->value);
}

} // namespace gui
