// Closing the main window while a transfer runs, while the terminal polls or while a scan waits,
// ends the program promptly with status 0 and no message (close_helper.cpp runs the tool's
// start-up and exit with a download, the polling or a scan going on). A scan waiting for a silent
// controller lets the program end within half a second of the close.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

// Under the sanitizers every step is several times slower, and the leak check runs at exit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::chrono::milliseconds kScanCloseBound{5000};
#else
constexpr std::chrono::milliseconds kScanCloseBound{500};
#endif

class ClosingTheMainWindow : public testing::TestWithParam<const char*> {};

TEST_P(ClosingTheMainWindow, DuringLinkWorkEndsTheProgramPromptlyWithStatusZero) {
    const std::string mode = GetParam();
    const std::string errFile = testing::TempDir() + "transfer_close_" + mode + ".err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string outFile = testing::TempDir() + "transfer_close_" + mode + ".out";
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string helper = AXION_CLOSE_HELPER;
    char* argv[] = {helper.data(), const_cast<char*>(mode.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, helper.c_str(), &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    const auto start = std::chrono::steady_clock::now();
    int st = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        ended = waitpid(pid, &st, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto endedAt = std::chrono::steady_clock::now();
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    }
    std::ifstream in(errFile);
    std::stringstream err;
    err << in.rdbuf();
    // The link's time-out is 60 s: ending within 30 s means the stop cut the wait short.
    ASSERT_TRUE(ended) << err.str();
    ASSERT_TRUE(WIFEXITED(st)) << err.str();
    EXPECT_EQ(WEXITSTATUS(st), 0) << err.str();
    EXPECT_EQ(err.str(), "");

    // The helper printed the moment of its close on the same (system-wide) steady clock.
    long long closedAt = 0;
    std::ifstream(outFile) >> closedAt;
    ASSERT_GT(closedAt, 0);
    if (mode.rfind("scan", 0) == 0) {
        EXPECT_LT(endedAt.time_since_epoch() - std::chrono::nanoseconds(closedAt), kScanCloseBound);
    }
}

INSTANTIATE_TEST_SUITE_P(Work, ClosingTheMainWindow,
                         testing::Values("silent", "answering", "polling", "sigterm", "sigint", "scan-tcp", "scan-rtu"),
                         [](const testing::TestParamInfo<const char*>& i) {
                             std::string n = i.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

} // namespace
