#include "toolkit/tk/gui_thread.hpp"

#include "toolkit/tk/tk.hpp"

#include <tk.h>

#include <atomic>
#include <thread>

namespace gui {

namespace {

struct FnEvent {
    Tcl_Event header;   // must come first: Tcl frees the event with ckfree
    std::function<void()>* fn;
};

int run_event(Tcl_Event* ev, int /*flags*/) {
    auto* e = reinterpret_cast<FnEvent*>(ev);
    std::function<void()>* fn = e->fn;
    e->fn = nullptr;
    try {
        (*fn)();
    } catch (const std::exception& ex) {
        tk::report_exception("gui::post", ex.what());
    } catch (...) {
        tk::report_exception("gui::post", "unknown exception");
    }
    delete fn;
    return 1;
}

} // namespace

namespace detail {

bool on_gui_thread() { return tk::on_gui_thread(); }

void post_to_gui(std::function<void()> fn) {
    Tcl_ThreadId tid = tk::gui_thread_id();
    if (!tid) throw tk::TclError("the GUI thread has not started");
    auto* ev = static_cast<FnEvent*>(static_cast<void*>(ckalloc(sizeof(FnEvent))));
    ev->header.proc = run_event;
    ev->header.nextPtr = nullptr;
    ev->fn = new std::function<void()>(std::move(fn));
    Tcl_ThreadQueueEvent(tid, &ev->header, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(tid);
}

} // namespace detail

void post(std::function<void()> fn) { detail::post_to_gui(std::move(fn)); }

void pump() {
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
    }
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void main_loop() { Tk_MainLoop(); }

} // namespace gui
