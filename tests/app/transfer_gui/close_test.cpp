// Closing the main window while a transfer runs, or while the terminal polls, ends the program
// promptly with status 0 and no message (close_helper.cpp runs the tool's start-up and exit with a
// download or the polling going on).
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

class ClosingTheMainWindow : public testing::TestWithParam<const char*> {};

TEST_P(ClosingTheMainWindow, DuringATransferOrPollingEndsTheProgramPromptlyWithStatusZero) {
    const std::string mode = GetParam();
    const std::string errFile = testing::TempDir() + "transfer_close_" + mode + ".err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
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
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
}

INSTANTIATE_TEST_SUITE_P(Work, ClosingTheMainWindow, testing::Values("silent", "answering", "polling"));
// SIGTERM or SIGINT during polling close the tool the same orderly way.
INSTANTIATE_TEST_SUITE_P(Signal, ClosingTheMainWindow, testing::Values("sigterm", "sigint"));

} // namespace
