// One worker thread (a transfer, the polling): a stop request it can wait on, a top-level catch
// that reports every failure, and a done flag.
//
// A worker never blocks the GUI thread: to stop one from there, request the stop and let the
// event loop run until it is done. stop_and_wait() does exactly that when the toolkit's bridge
// has installed its wait hook (it pumps events on the GUI thread); elsewhere it simply waits.
// This header needs no Tk, so libraries without a GUI use it too.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace axion {

// Thrown to leave a worker's body because its work was called off (a stop request, or the GUI
// closing under it). A worker asked to stop ends quietly on it; otherwise it is reported.
struct Cancelled : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where a worker's failures go: `who` is the worker's name, `what` the exception's message.
// The default writes one line to standard error; the GUI bridge installs one that shows a box
// while the GUI lives. Never silent: an empty reporter puts the default back.
using FailureReporter = std::function<void(const std::string& who, const std::string& what)>;
void set_failure_reporter(FailureReporter r);
void report_failure(const std::string& who, const std::string& what);
void write_failure_to_stderr(const std::string& who, const std::string& what);
// Writes `what` as worker `who`'s failure to standard error and ends the process at once with
// status 1: nothing of the GUI or of static destruction runs on the way out.
[[noreturn]] void end_process_for_worker(const std::string& who, const std::string& what);

// How a thread that stops a worker waits for it: `done` turns true once the worker has ended.
// The GUI bridge installs one that keeps the event loop running on the GUI thread.
using WaitHook = std::function<void(const std::function<bool()>& done)>;
void set_wait_hook(WaitHook h);

// Told of a worker that was let go while the wait for it was refused and that has not ended in
// the moment it was given: `who` is its name, `what` says what happened. It may still use what
// its owner is about to free, and a join may wait for it for good, so what follows is for
// whoever owns the process to decide: the tool ends it (app/unstopped_worker_end.hpp). When the
// handler returns, the worker is joined, however long that takes. With none installed (a bench
// program, a test binary) nothing waits for good: the process ends with status 1 and a line on
// standard error naming the worker, as the tool would.
using UnstoppedWorkerHandler = std::function<void(const std::string& who, const std::string& what)>;
void set_unstopped_worker_handler(UnstoppedWorkerHandler h);

namespace detail {
struct WorkerState;
}

// What a worker's body sees: whether it is asked to stop, and a sleep that a stop cuts short.
class StopToken {
public:
    bool stop_requested() const;
    // Sleeps for `d`, or less when a stop is requested; true when it slept the whole time.
    bool sleep_for(std::chrono::nanoseconds d) const;
    // Sleeps until `t` (see sleep_until_deadline), or less when a stop is requested; true when
    // it slept the whole time.
    bool sleep_until(std::chrono::steady_clock::time_point t) const;
    // Throws Cancelled when a stop is requested.
    void throw_if_stopped() const;

private:
    friend class Worker;
    explicit StopToken(std::shared_ptr<detail::WorkerState> s) : s_(std::move(s)) {}
    std::shared_ptr<detail::WorkerState> s_;
};

class Worker {
public:
    explicit Worker(std::string name);
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // Stops the worker and waits for it (stop_and_wait). When that wait is refused (the GUI
    // thread holds a tracked lock, so no event loop may turn for a worker that may be waiting for
    // one), the worker gets a moment to end on its own; one that has not ended then would either
    // hang the GUI thread in a join or run on into what its owner frees, so it is reported to the
    // unstopped-worker handler, and joined if that returns (without a handler the process ends).
    ~Worker();

    // Runs `body(token)` on a new thread. A worker that ran before must be done; it is joined
    // first. Throws std::logic_error while it still runs.
    void start(std::function<void(const StopToken&)> body);

    // Raises the stop request (sleeps wake at once) and runs the stop hook, if any.
    void request_stop();
    bool stop_requested() const;
    // True when the body has ended (its failure, if any, already reported) or never started.
    bool done() const;
    // request_stop(), then waits until done through the wait hook, then joins.
    void stop_and_wait();
    // Called by request_stop on the requesting thread, e.g. to interrupt a blocking read.
    void on_stop(std::function<void()> hook);

    const std::string& name() const;
    StopToken token() const { return StopToken(s_); }

    // Every worker now running: request a stop of them all / whether they have all ended.
    static void request_stop_all();
    static bool all_done();
    // The names of the workers now running.
    static std::vector<std::string> running_names();

private:
    void join_thread();
    std::shared_ptr<detail::WorkerState> s_;
    std::thread t_;
};

} // namespace axion
