#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/test_hooks.hpp"

#include "foundation/tracked_mutex.hpp"
#include "toolkit/tk/tk.hpp"

#include <tk.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace gui {

namespace {

// Work queued for the GUI thread. Each job also queues one Tcl event that wakes the GUI thread
// and runs the job at the front, so the order is the queue's whatever the events' order.
std::mutex g_queue_mutex;   // held only to push or pop, never while work runs
std::deque<detail::Job> g_queue;
bool g_closed = false;

// GUI thread only: how deep we are inside running jobs, and how deep we were when the
// innermost explicit pumping (pump, pump_until, a worker's stop) began.
int g_job_depth = 0;
int g_pump_job_depth = 0;

struct Counter {
    explicit Counter(int& c) : c_(c) { ++c_; }
    ~Counter() { --c_; }
    int& c_;
};

// Whoever pumps explicitly wants queued work to run, even inside a running job (stopping a
// worker from a job must serve the worker's calls); a nested loop that a job entered on its own
// (a box waiting for the operator) does not run other jobs.
struct Pumping {
    Pumping() : saved_(g_pump_job_depth) { g_pump_job_depth = g_job_depth; }
    ~Pumping() { g_pump_job_depth = saved_; }
    int saved_;
};

// The event sources a loop serves when it is a full event loop: the main loop, `update`,
// `vwait` and `tkwait` (a box waiting for the operator), and our own pumping all serve every
// kind. Tk's own waits do not: waiting for a window to be mapped or configured, or for a grab to
// settle, serves window events only, under a filter that holds back every other window's events,
// and `update idletasks` serves no queued event at all.
constexpr int kFullLoop = TCL_WINDOW_EVENTS | TCL_FILE_EVENTS | TCL_TIMER_EVENTS;

int run_event(Tcl_Event*, int flags) {
    // Queued work may open a box or wait in a nested loop; inside one of Tk's waits that box
    // would never paint nor take a click or a key. Returning 0 leaves the event queued: it runs
    // from the next full loop, once Tk's wait is over.
    if ((flags & kFullLoop) != kFullLoop) return 0;
    // A job waiting in a nested event loop (a box for one worker) keeps the others' work for
    // later: returning 0 leaves this event queued, and it runs once that job has returned.
    if (g_job_depth > g_pump_job_depth) return 0;
    detail::Job job;
    {
        std::lock_guard<std::mutex> lk(g_queue_mutex);
        if (g_queue.empty()) return 1;
        job = std::move(g_queue.front());
        g_queue.pop_front();
    }
    // Once the main window has gone there is nothing left to update or ask: the work is failed
    // as after shutdown, not run against windows that no longer exist.
    if (!tk::app_alive()) {
        if (job.fail) job.fail();
        return 1;
    }
    Counter depth(g_job_depth);
    job.run();
    return 1;
}

// SIGTERM, SIGINT and SIGHUP (the terminal that started the tool has gone) close the tool as the
// main window's close request does. The handler only writes one byte into a pipe (all it may do
// there); the GUI thread reads it from its event loop and runs the close request there. Once the
// close has begun (a first signal, or the main loop has ended) a signal ends the process the
// default way: whoever sends a second one does not want to wait for the orderly close.
int g_signal_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_closing = 0;
constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void on_close_signal(int sig) {
    const int saved = errno;
    if (g_closing) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(sig, &dfl, nullptr);
        // Blocked while this handler runs: it takes its default effect as soon as the handler returns.
        raise(sig);
        errno = saved;
        return;
    }
    g_closing = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_signal_pipe[1], &byte, 1);
    errno = saved;
}

void run_close_request(ClientData, int) {
    char buf[64];
    while (read(g_signal_pipe[0], buf, sizeof buf) > 0) {
    }
    if (!tk::app_alive()) return;   // closing already
    try {
        const std::string script = tk::call({"wm", "protocol", ".", "WM_DELETE_WINDOW"});
        if (script.empty())
            tk::call({"destroy", "."});
        else
            tk::eval_script(script.c_str());
    } catch (const std::exception& ex) {
        tk::report_exception("close on signal", ex.what());
    }
}

void close_on_signals() {
    if (g_signal_pipe[0] >= 0) return;
    if (pipe2(g_signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_signal_pipe[0] = g_signal_pipe[1] = -1;
        return;
    }
    Tcl_CreateFileHandler(g_signal_pipe[0], TCL_READABLE, run_close_request, nullptr);
    struct sigaction sa {};
    sa.sa_handler = on_close_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : kCloseSignals) {
        // A signal ignored when the tool started stays ignored: started in the background by a
        // script (or under nohup), the tool is not the one that script's Ctrl-C or hang-up is for.
        struct sigaction before {};
        if (sigaction(sig, nullptr, &before) == 0 && !(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

// How long the orderly close waits for the workers after the main loop: first with the event
// loop serving them, then, the bridge closed, for those its closing wakes.
constexpr std::chrono::milliseconds kWorkersStop{10000};
constexpr std::chrono::milliseconds kWorkersAfterShutdown{2000};

} // namespace

namespace detail {

bool on_gui_thread() { return tk::on_gui_thread(); }

void check_no_locks_held() {
    if (axion::tracked_locks_held() > 0) throw LockHeldError();
}

void check_no_locks_held_for_loop() {
    if (axion::tracked_locks_held() > 0) throw LockHeldError("a nested event loop while holding a lock");
}

void enqueue(Job job) {
    Tcl_ThreadId tid = tk::gui_thread_id();
    if (!tid) throw tk::TclError("the GUI thread has not started");
    {
        std::lock_guard<std::mutex> lk(g_queue_mutex);
        if (g_closed) throw BridgeClosed();
        g_queue.push_back(std::move(job));
    }
    auto* ev = static_cast<Tcl_Event*>(static_cast<void*>(ckalloc(sizeof(Tcl_Event))));
    ev->proc = run_event;
    ev->nextPtr = nullptr;
    Tcl_ThreadQueueEvent(tid, ev, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(tid);
}

} // namespace detail

void post(std::function<void()> fn) {
    auto f = std::make_shared<std::function<void()>>(std::move(fn));
    detail::Job job;
    job.run = [f] {
        try {
            (*f)();
        } catch (const std::exception& ex) {
            tk::report_exception("gui::post", ex.what());
        } catch (...) {
            tk::report_exception("gui::post", "unknown exception");
        }
        *f = nullptr;
    };
    // Posted work that never ran has nobody waiting for it; it goes with the bridge.
    job.fail = [f] { *f = nullptr; };
    detail::enqueue(std::move(job));
}

void pump() {
    detail::check_no_locks_held_for_loop();
    Pumping pumping;
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
    }
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    detail::check_no_locks_held_for_loop();
    Pumping pumping;
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void stop(axion::Worker& w) {
    // The stop is asked for in any case, so a worker refused a wait below still ends on its own.
    w.request_stop();
    // Waiting for a worker is a nested event loop even when the worker happens to end before the
    // loop's first turn: the rule holds either way.
    detail::check_no_locks_held_for_loop();
    w.stop_and_wait();
}

void main_loop() { Tk_MainLoop(); }

void run_until_closed() {
    static tk::Command close_root = tk::make_void_command(
        [](const std::vector<std::string>&) {
            axion::Worker::request_stop_all();
            if (tk::exists(".")) tk::call({"destroy", "."});
        },
        "closeRoot");
    if (tk::exists(".") && tk::call({"wm", "protocol", ".", "WM_DELETE_WINDOW"}).empty())
        tk::call({"wm", "protocol", ".", "WM_DELETE_WINDOW", close_root.name()});
    close_on_signals();
    main_loop();
    g_closing = 1;
    axion::Worker::request_stop_all();
    // Every worker honours its stop request between two steps. One that has not within this time
    // is told by the closed bridge (its next post or call fails) and gets a little longer; one that
    // still runs then ignores its stop, and nothing after this point may wait for it: the owners
    // of the windows would wait for it as they go. The process ends without it.
    if (pump_until([] { return axion::Worker::all_done(); }, kWorkersStop)) {
        shutdown();
        return;
    }
    shutdown();
    if (pump_until([] { return axion::Worker::all_done(); }, kWorkersAfterShutdown)) return;
    std::string names;
    for (const auto& n : axion::Worker::running_names()) names += (names.empty() ? "" : ", ") + n;
    axion::write_failure_to_stderr("exit", "a worker did not stop in time (" + names + "); the tool ends without it");
    std::fflush(stdout);
    std::_Exit(EXIT_FAILURE);
}

void shutdown() {
    if (!tk::on_gui_thread()) throw std::logic_error("gui::shutdown off the GUI thread");
    std::deque<detail::Job> pending;
    {
        std::lock_guard<std::mutex> lk(g_queue_mutex);
        g_closed = true;
        pending.swap(g_queue);
    }
    for (auto& j : pending)
        if (j.fail) j.fail();
}

bool closed() {
    std::lock_guard<std::mutex> lk(g_queue_mutex);
    return g_closed;
}

// For tests alone: declared in test_hooks.hpp.
namespace detail {
void reopen_for_tests() {
    std::lock_guard<std::mutex> lk(g_queue_mutex);
    g_closed = false;
}
std::size_t queued_for_tests() {
    std::lock_guard<std::mutex> lk(g_queue_mutex);
    return g_queue.size();
}
} // namespace detail

} // namespace gui
