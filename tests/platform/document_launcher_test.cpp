#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/document_launcher.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(DocumentLauncher, StartsTheProgramWithExactlyItsArguments) {
    char tmpl[] = "/tmp/axion-launch-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir(tmpl);
    // A shell would split, expand or run parts of this name.
    const fs::path target = dir / "Manual - a b;$(touch x)`y` '\"*.pdf";
    ASSERT_TRUE(platform::spawnDetached({"touch", target.string()}));
    for (int i = 0; i < 200 && !fs::exists(target); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fs::exists(target));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{target.filename().string()});
    fs::remove_all(dir);
}

// Children of this process named `comm`, running or ended and not reaped.
int childrenNamed(const std::string& comm) {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::ifstream in(e.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) continue;
        char state = 0;
        long ppid = 0;
        std::istringstream rest(line.substr(close + 2));
        rest >> state >> ppid;
        if (ppid == ::getpid() && line.substr(open + 1, close - open - 1) == comm) ++n;
    }
    return n;
}

TEST(DocumentLauncher, EndedChildrenAreReapedWithoutTheCallerWaiting) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(platform::spawnDetached({"true"}));
    // An unreaped child stays listed as a zombie for ever.
    for (int i = 0; i < 500 && childrenNamed("true") != 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(childrenNamed("true"), 0);
}

// The launching process ignores and handles signals (as Tcl ignores SIGPIPE and the tool handles
// SIGTERM) and its thread blocks some; the viewer starts with none ignored and none blocked.
TEST(DocumentLauncher, TheProgramStartsWithEverySignalAtItsDefault) {
    char tmpl[] = "/tmp/axion-signals-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir(tmpl);
    const fs::path report = dir / "status";

    struct sigaction ignore {}, handle {}, before[3] {};
    ignore.sa_handler = SIG_IGN;
    handle.sa_handler = [](int) {};
    const int signals[3] = {SIGPIPE, SIGTERM, SIGUSR1};
    ::sigaction(SIGPIPE, &ignore, &before[0]);
    ::sigaction(SIGTERM, &handle, &before[1]);
    ::sigaction(SIGUSR1, &ignore, &before[2]);
    sigset_t blocked, mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigaddset(&blocked, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &mask);
    // The child reads its own status: cp is the program started, no shell in between.
    const bool started = platform::spawnDetached({"cp", "/proc/self/status", report.string()});
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &before[i], nullptr);
    ASSERT_TRUE(started);

    // Complete up to SigIgn once the line after it is there (cp may still be writing).
    std::uint64_t ignored = ~0ull, blockedSet = ~0ull;
    bool complete = false;
    for (int i = 0; i < 500 && !complete; ++i) {
        std::this_thread::sleep_for(10ms);
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
            if (line.rfind("SigBlk:", 0) == 0) blockedSet = std::stoull(line.substr(7), nullptr, 16);
            if (line.rfind("SigCgt:", 0) == 0) complete = true;
        }
    }
    ASSERT_TRUE(complete);
    // The signals between 32 and SIGRTMIN are the C library's own, out of every program's reach
    // (glibc's spawn leaves them ignored in each child).
    std::uint64_t libraryOwn = 0;
    for (int sig = 32; sig < SIGRTMIN; ++sig) libraryOwn |= 1ull << (sig - 1);
    EXPECT_EQ(ignored & ~libraryOwn, 0u) << std::hex << ignored;
    EXPECT_EQ(blockedSet, 0u) << std::hex << blockedSet;
    fs::remove_all(dir);
}

TEST(DocumentLauncher, FailuresAreReportedNotRaised) {
    EXPECT_FALSE(platform::spawnDetached({}));
    EXPECT_FALSE(platform::spawnDetached({"/nonexistent/axion-viewer", "x.pdf"}));
    EXPECT_FALSE(platform::openWithSystemViewer("/nonexistent/Axion Software Manual.pdf"));
    EXPECT_FALSE(platform::openWithSystemViewer(""));
}

TEST(DocumentLauncher, OpenDocumentGoesThroughTheInstalledLauncher) {
    std::vector<std::string> opened;
    platform::setDocumentLauncher([&](const std::string& p) {
        opened.push_back(p);
        return p != "missing.pdf";
    });
    EXPECT_TRUE(platform::openDocument("Manual - ZEM-1 and ZEM-1A Series.pdf"));
    EXPECT_FALSE(platform::openDocument("missing.pdf"));
    EXPECT_EQ(opened, (std::vector<std::string>{"Manual - ZEM-1 and ZEM-1A Series.pdf", "missing.pdf"}));
    platform::setDocumentLauncher({});
    // Back to the system viewer, which refuses a file that is not there before starting anything.
    EXPECT_FALSE(platform::openDocument("/nonexistent/missing.pdf"));
}

} // namespace
