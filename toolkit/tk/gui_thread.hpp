// Marshalling work onto the GUI thread, the only thread that touches Tcl.
//
// Rules that keep this free of deadlocks: no thread holds a lock (link, curve or state lock) while
// it waits on gui::call; the GUI thread never blocks waiting for a worker (to stop one, raise its
// flag and let the event loop run until it has ended: pump_until).
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace gui {

// Queues `fn` to run on the GUI thread; updates posted by one thread run in the order posted.
// On the GUI thread itself it is queued too (it runs at the next turn of the event loop).
void post(std::function<void()> fn);

// Runs `fn` on the GUI thread and waits for its result; an exception thrown by `fn` is rethrown
// here. On the GUI thread it runs at once.
template <class F>
auto call(F&& fn) -> std::invoke_result_t<F&>;

// Runs the event loop until `done()` is true or `timeout` has passed; true when done() held.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// Runs every event that is ready now, without waiting.
void pump();

// The toolkit's main loop, until the last main window is gone.
void main_loop();

namespace detail {
bool on_gui_thread();
void post_to_gui(std::function<void()> fn);
} // namespace detail

template <class F>
auto call(F&& fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (detail::on_gui_thread()) return fn();
    auto prom = std::make_shared<std::promise<R>>();
    auto fut = prom->get_future();
    detail::post_to_gui([prom, &fn]() {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                prom->set_value();
            } else {
                prom->set_value(fn());
            }
        } catch (...) {
            prom->set_exception(std::current_exception());
        }
    });
    return fut.get();
}

} // namespace gui
