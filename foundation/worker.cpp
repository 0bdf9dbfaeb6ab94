#include "foundation/worker.hpp"

#include "foundation/timeline.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace axion {

namespace detail {
struct WorkerState {
    std::string name;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{true};
    std::mutex m;   // guards the wake-up of sleeps and the stop hook; never held across a call
    std::condition_variable cv;
    std::function<void()> hook;
};
} // namespace detail

namespace {

// How long a worker let go while its wait was refused may take to end on its own.
constexpr std::chrono::milliseconds kUnwaitedStop{2000};

std::mutex g_reporter_mutex;
FailureReporter g_reporter;
WaitHook g_wait_hook;
UnstoppedWorkerHandler g_unstopped_handler;

// The workers now running, so that an orderly exit can stop them all.
std::mutex g_running_mutex;
std::vector<std::shared_ptr<detail::WorkerState>> g_running;

void add_running(const std::shared_ptr<detail::WorkerState>& s) {
    std::lock_guard<std::mutex> lk(g_running_mutex);
    g_running.push_back(s);
}

void remove_running(const detail::WorkerState* s) {
    std::lock_guard<std::mutex> lk(g_running_mutex);
    g_running.erase(std::remove_if(g_running.begin(), g_running.end(), [s](const auto& p) { return p.get() == s; }),
                    g_running.end());
}

void raise_stop(detail::WorkerState& s) {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lk(s.m);
        s.stop = true;
        hook = s.hook;
    }
    s.cv.notify_all();
    if (hook) hook();
}

} // namespace

void write_failure_to_stderr(const std::string& who, const std::string& what) {
    std::fprintf(stderr, "axion-qx: %s: %s\n", who.c_str(), what.c_str());
    std::fflush(stderr);
}

void end_process_for_worker(const std::string& who, const std::string& what) {
    write_failure_to_stderr(who, what);
    std::fflush(stdout);
    std::_Exit(EXIT_FAILURE);
}

void set_failure_reporter(FailureReporter r) {
    std::lock_guard<std::mutex> lk(g_reporter_mutex);
    g_reporter = std::move(r);
}

void report_failure(const std::string& who, const std::string& what) {
    FailureReporter r;
    {
        std::lock_guard<std::mutex> lk(g_reporter_mutex);
        r = g_reporter;
    }
    if (!r) {
        write_failure_to_stderr(who, what);
        return;
    }
    try {
        r(who, what);
    } catch (...) {
        // The reporter itself failed (the GUI went meanwhile): the failure is still told.
        write_failure_to_stderr(who, what);
    }
}

void set_wait_hook(WaitHook h) {
    std::lock_guard<std::mutex> lk(g_reporter_mutex);
    g_wait_hook = std::move(h);
}

void set_unstopped_worker_handler(UnstoppedWorkerHandler h) {
    std::lock_guard<std::mutex> lk(g_reporter_mutex);
    g_unstopped_handler = std::move(h);
}

// --- StopToken -------------------------------------------------------------------------------

bool StopToken::stop_requested() const { return s_->stop.load(); }

bool StopToken::sleep_for(std::chrono::nanoseconds d) const {
    std::unique_lock<std::mutex> lk(s_->m);
    return !s_->cv.wait_for(lk, d, [this] { return s_->stop.load(); });
}

bool StopToken::sleep_until(std::chrono::steady_clock::time_point t) const {
    // A wait for the absolute time on the monotonic clock (see sleep_until_deadline).
    std::unique_lock<std::mutex> lk(s_->m);
    return !s_->cv.wait_until(lk, t, [this] { return s_->stop.load(); });
}

void StopToken::throw_if_stopped() const {
    if (stop_requested()) throw Cancelled(s_->name + " was stopped");
}

// --- Worker ----------------------------------------------------------------------------------

Worker::Worker(std::string name) : s_(std::make_shared<detail::WorkerState>()) { s_->name = std::move(name); }

Worker::~Worker() {
    if (t_.joinable() && t_.get_id() == std::this_thread::get_id()) {
        // The body let go of its own worker: it ends by itself, nobody is left to join it.
        request_stop();
        t_.detach();
        return;
    }
    try {
        stop_and_wait();
        return;
    } catch (...) {
        // The wait hook refused to wait: the GUI thread holds a tracked lock.
    }
    // A plain join could wait for good for a worker that waits for the GUI thread or for that
    // lock, and a thread let go would reach what its owner is about to free. It was asked to stop
    // and gets a moment to end on its own (one in a sleep or an interrupted read ends at once).
    const auto until = std::chrono::steady_clock::now() + kUnwaitedStop;
    while (!s_->done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!s_->done) {
        UnstoppedWorkerHandler handler;
        {
            std::lock_guard<std::mutex> lk(g_reporter_mutex);
            handler = g_unstopped_handler;
        }
        const std::string what = "still running when let go while a lock was held, and it could not be waited for";
        bool handled = false;
        if (handler) {
            try {
                handler(s_->name, what);
                handled = true;
            } catch (...) {
                // The default below ends the process; a destructor lets nothing out.
            }
        }
        // Where no owner of the process has said what to do with a worker that cannot be waited
        // for: a join would wait for good, so the process ends as the tool's would.
        if (!handled) end_process_for_worker(s_->name, what + "; the process ends");
    }
    join_thread();
}

const std::string& Worker::name() const { return s_->name; }

void Worker::start(std::function<void(const StopToken&)> body) {
    if (!s_->done) throw std::logic_error(s_->name + " is already running");
    join_thread();
    s_->stop = false;
    s_->done = false;
    add_running(s_);
    auto s = s_;
    t_ = std::thread([s, body = std::move(body)] {
        try {
            body(StopToken(s));
        } catch (const Cancelled& e) {
            if (!s->stop) report_failure(s->name, e.what());
        } catch (const std::exception& e) {
            report_failure(s->name, e.what());
        } catch (...) {
            report_failure(s->name, "unknown exception");
        }
        remove_running(s.get());
        s->done = true;
    });
}

void Worker::request_stop() { raise_stop(*s_); }
bool Worker::stop_requested() const { return s_->stop.load(); }
bool Worker::done() const { return s_->done.load(); }

void Worker::on_stop(std::function<void()> hook) {
    std::lock_guard<std::mutex> lk(s_->m);
    s_->hook = std::move(hook);
}

void Worker::stop_and_wait() {
    if (!t_.joinable()) return;
    if (t_.get_id() == std::this_thread::get_id()) throw std::logic_error(s_->name + " cannot wait for itself");
    request_stop();
    WaitHook hook;
    {
        std::lock_guard<std::mutex> lk(g_reporter_mutex);
        hook = g_wait_hook;
    }
    auto s = s_;
    if (hook && !s->done) hook([s] { return s->done.load(); });
    join_thread();
}

void Worker::join_thread() {
    if (t_.joinable() && t_.get_id() != std::this_thread::get_id()) t_.join();
}

void Worker::request_stop_all() {
    std::vector<std::shared_ptr<detail::WorkerState>> all;
    {
        std::lock_guard<std::mutex> lk(g_running_mutex);
        all = g_running;
    }
    for (auto& s : all) raise_stop(*s);
}

std::vector<std::string> Worker::running_names() {
    std::lock_guard<std::mutex> lk(g_running_mutex);
    std::vector<std::string> names;
    for (const auto& s : g_running) names.push_back(s->name);
    return names;
}

bool Worker::all_done() {
    std::lock_guard<std::mutex> lk(g_running_mutex);
    return g_running.empty();
}

} // namespace axion
