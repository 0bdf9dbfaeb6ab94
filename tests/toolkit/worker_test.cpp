#include "foundation/lifetime.hpp"
#include "foundation/tracked_mutex.hpp"
#include "foundation/worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

struct Reported {
    std::mutex m;
    std::vector<std::string> lines;
    void add(const std::string& who, const std::string& what) {
        std::lock_guard<std::mutex> lk(m);
        lines.push_back(who + ": " + what);
    }
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> lk(m);
        return lines;
    }
};

class WorkerTest : public testing::Test {
protected:
    void SetUp() override {
        axion::set_failure_reporter([this](const std::string& who, const std::string& what) { reported.add(who, what); });
    }
    void TearDown() override {
        axion::set_failure_reporter(nullptr);
        axion::set_wait_hook(nullptr);
        axion::set_unstopped_worker_handler(nullptr);
    }
    Reported reported;
};

} // namespace

TEST_F(WorkerTest, AStopCutsTheRetryPauseShortAndTheWorkerEndsDone) {
    axion::Worker w("poller");
    EXPECT_TRUE(w.done());   // never started
    std::atomic<int> rounds{0};
    std::atomic<bool> slept_whole{false};
    w.start([&](const axion::StopToken& stop) {
        while (!stop.stop_requested()) {
            ++rounds;
            if (stop.sleep_for(1h)) slept_whole = true;
        }
    });
    while (rounds == 0) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(w.done());
    EXPECT_FALSE(axion::Worker::all_done());
    const auto start = std::chrono::steady_clock::now();
    w.stop_and_wait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(w.done());
    EXPECT_FALSE(slept_whole);
    EXPECT_TRUE(axion::Worker::all_done());
    EXPECT_TRUE(reported.get().empty());

    // A stopped worker can run again.
    std::atomic<bool> ran{false};
    w.start([&](const axion::StopToken&) { ran = true; });
    w.stop_and_wait();
    EXPECT_TRUE(ran);
}

// The sleep until a deadline: it never ends before the deadline, and a stop ends it at once.
TEST_F(WorkerTest, ASleepUntilADeadlineEndsThereOrAtTheStop) {
    axion::Worker w("poller");
    std::atomic<bool> nearOnTime{false}, farWhole{true}, started{false};
    w.start([&](const axion::StopToken& stop) {
        const auto near = std::chrono::steady_clock::now() + 3ms;
        nearOnTime = stop.sleep_until(near) && std::chrono::steady_clock::now() >= near;
        started = true;
        farWhole = stop.sleep_until(std::chrono::steady_clock::now() + 1h);
    });
    while (!started) std::this_thread::sleep_for(1ms);
    w.stop_and_wait();
    EXPECT_TRUE(nearOnTime);
    EXPECT_FALSE(farWhole);
    EXPECT_TRUE(reported.get().empty());
}

TEST_F(WorkerTest, EveryFailureIsReportedOnceButAStopIsNoFailure) {
    struct Case {
        const char* name;
        std::function<void(const axion::StopToken&)> body;
        bool stopFirst;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"std exception", [](const axion::StopToken&) { throw std::runtime_error("no reply"); }, false,
         {"upload: no reply"}},
        {"anything else", [](const axion::StopToken&) { throw 42; }, false, {"upload: unknown exception"}},
        {"cancelled unasked", [](const axion::StopToken&) { throw axion::Cancelled("GUI gone"); }, false,
         {"upload: GUI gone"}},
        {"cancelled after a stop",
         [](const axion::StopToken& s) {
             while (s.sleep_for(10ms)) {
             }
             s.throw_if_stopped();
         },
         true, {}},
        {"returns", [](const axion::StopToken&) {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reported.lines.clear();
        axion::Worker w("upload");
        w.start(c.body);
        if (c.stopFirst) w.request_stop();
        while (!w.done()) std::this_thread::sleep_for(1ms);
        // Reported before the worker counts as done: whoever waits for it sees the report.
        EXPECT_EQ(reported.get(), c.expected);
    }
}

TEST_F(WorkerTest, TheDefaultReporterWritesToStandardError) {
    axion::set_failure_reporter(nullptr);
    testing::internal::CaptureStderr();
    {
        axion::Worker w("download");
        w.start([](const axion::StopToken&) { throw std::runtime_error("CRC error"); });
        while (!w.done()) std::this_thread::sleep_for(1ms);
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("download: CRC error"), std::string::npos);

    // A reporter that fails itself still leaves the failure told.
    axion::set_failure_reporter([](const std::string&, const std::string&) { throw std::runtime_error("no GUI"); });
    testing::internal::CaptureStderr();
    axion::report_failure("poller", "link lost");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("poller: link lost"), std::string::npos);
}

TEST_F(WorkerTest, TheStopHookInterruptsABlockingRead) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    axion::Worker w("reader");
    w.on_stop([&] { close(fds[1]); });   // the peer hangs up: the read returns 0
    std::atomic<bool> readEnded{false};
    w.start([&](const axion::StopToken&) {
        char c;
        while (read(fds[0], &c, 1) > 0) {
        }
        readEnded = true;
    });
    w.stop_and_wait();
    EXPECT_TRUE(readEnded);
    close(fds[0]);
}

TEST_F(WorkerTest, RequestStopAllReachesEveryRunningWorker) {
    axion::Worker a("a"), b("b");
    for (auto* w : {&a, &b})
        w->start([](const axion::StopToken& s) {
            while (s.sleep_for(1h)) {
            }
        });
    axion::Worker::request_stop_all();
    while (!axion::Worker::all_done()) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(a.done() && b.done());
}

// A worker let go while the wait for it is refused (as the GUI thread refuses it under a lock):
// one that notices its stop only at its next step, a few milliseconds on, is given that moment and
// joined with nothing told; one that ignores its stop is told to the handler the process's owner
// installed, and joined once that returns: with a handler, the process's end is its owner's call.
TEST_F(WorkerTest, LetGoWhileTheWaitForItIsRefused) {
    axion::set_wait_hook([](const std::function<bool()>&) { throw std::logic_error("a lock is held"); });
    std::vector<std::string> told;   // the handler runs on the thread that lets the worker go
    std::atomic<bool> released{false};
    axion::set_unstopped_worker_handler([&](const std::string& who, const std::string& what) {
        told.push_back(who + ": " + what);
        released = true;
    });

    auto slow = std::make_unique<axion::Worker>("slow to notice");
    std::atomic<bool> started{false}, ended{false};
    slow->start([&](const axion::StopToken& stop) {
        started = true;
        while (!stop.stop_requested()) std::this_thread::sleep_for(20ms);   // a step that does not look
        ended = true;
    });
    while (!started) std::this_thread::sleep_for(1ms);
    slow.reset();
    EXPECT_TRUE(ended);
    EXPECT_EQ(told, std::vector<std::string>{});

    auto stubborn = std::make_unique<axion::Worker>("stubborn");
    stubborn->start([&](const axion::StopToken&) {
        const auto giveUp = std::chrono::steady_clock::now() + 60s;   // only if the handler is never called
        while (!released && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
    });
    stubborn.reset();
    EXPECT_EQ(told, std::vector<std::string>{"stubborn: still running when let go while a lock was held, and it "
                                             "could not be waited for"});
    EXPECT_TRUE(axion::Worker::all_done());
    EXPECT_TRUE(reported.get().empty());
}

// Without a handler (a bench program, a test binary) a join of a worker that ignores its stop
// would wait for good: the process ends with status 1 instead, naming the worker. A worker that
// ends within the moment it is given is joined as ever.
TEST(WorkerDeathTest, LetGoWithoutAHandlerEndsTheProcessInsteadOfWaitingForGood) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto letGo = [](bool stubborn) {
        axion::set_wait_hook([](const std::function<bool()>&) { throw std::logic_error("a lock is held"); });
        auto w = std::make_unique<axion::Worker>("stubborn");
        std::atomic<bool> started{false};
        w->start([&](const axion::StopToken& stop) {
            started = true;
            // Ends on its own long after the moment it is given, so an endless join shows as a
            // plain exit below rather than as a hang.
            const auto giveUp = std::chrono::steady_clock::now() + 20s;
            while ((stubborn || !stop.stop_requested()) && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(1ms);
        });
        while (!started) std::this_thread::sleep_for(1ms);
        w.reset();
        std::fputs("joined\n", stderr);
        std::exit(0);
    };
    EXPECT_EXIT(letGo(true), testing::ExitedWithCode(1),
                "^axion-qx: stubborn: still running when let go while a lock was held, and it could not be "
                "waited for; the process ends\n$");
    EXPECT_EXIT(letGo(false), testing::ExitedWithCode(0), "^joined\n$");
}

TEST(TrackedMutex, CountsTheLocksHeldByTheCallingThreadOnly) {
    axion::tracked_mutex m1, m2;
    EXPECT_EQ(axion::tracked_locks_held(), 0);
    {
        std::lock_guard<axion::tracked_mutex> a(m1);
        EXPECT_EQ(axion::tracked_locks_held(), 1);
        int seenElsewhere = -1;
        std::thread([&] { seenElsewhere = axion::tracked_locks_held(); }).join();
        EXPECT_EQ(seenElsewhere, 0);
        std::unique_lock<axion::tracked_mutex> b(m2);
        EXPECT_EQ(axion::tracked_locks_held(), 2);
        b.unlock();
        EXPECT_EQ(axion::tracked_locks_held(), 1);
        EXPECT_FALSE(m1.try_lock());   // held: the failed attempt counts nothing
        EXPECT_EQ(axion::tracked_locks_held(), 1);
    }
    EXPECT_EQ(axion::tracked_locks_held(), 0);
    {
        std::scoped_lock both(m1, m2);
        EXPECT_EQ(axion::tracked_locks_held(), 2);
    }
    EXPECT_EQ(axion::tracked_locks_held(), 0);
}

TEST(Lifetime, TokensTellWhetherTheOwnerIsStillThere) {
    auto owner = std::make_unique<axion::Lifetime>();
    axion::Lifetime::Token t = owner->token();
    EXPECT_TRUE(t);
    axion::Lifetime copy(*owner);   // another object with a life of its own
    axion::Lifetime::Token tc = copy.token();
    owner.reset();
    EXPECT_FALSE(t);
    EXPECT_TRUE(tc);
    copy.end();
    EXPECT_FALSE(tc);
    EXPECT_FALSE(axion::Lifetime::Token());
}
