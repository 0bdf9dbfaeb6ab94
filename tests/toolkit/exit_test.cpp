// Closing the root window while a worker waits for the GUI thread, for the operator or in a
// retry loop's pause ends the program promptly with status 0 (exit_helper.cpp does it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Outcome {
    bool ended = false;
    int status = -1;
    std::chrono::milliseconds took{0};
    std::string err;
};

Outcome run_helper(const std::string& mode) {
    const std::string errFile = testing::TempDir() + "exit_helper_" + mode + ".err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string helper = AXION_EXIT_HELPER;
    char* argv[] = {helper.data(), const_cast<char*>(mode.c_str()), nullptr};
    pid_t pid = -1;
    Outcome out;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, helper.c_str(), &fa, nullptr, argv, environ) != 0) return out;
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        if (waitpid(pid, &st, WNOHANG) == pid) {
            out.ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    out.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (!out.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    } else {
        out.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    std::ifstream in(errFile);
    std::stringstream ss;
    ss << in.rdbuf();
    out.err = ss.str();
    return out;
}

} // namespace

class ClosingTheRootWindow : public testing::TestWithParam<const char*> {};

TEST_P(ClosingTheRootWindow, EndsTheProgramPromptlyWithStatusZero) {
    Outcome o = run_helper(GetParam());
    ASSERT_TRUE(o.ended) << "still running after 30 s; standard error:\n" << o.err;
    EXPECT_EQ(o.status, 0) << o.err;
    // The window closes 0.5 s after start; "promptly" leaves room for a loaded machine.
    EXPECT_LT(o.took, std::chrono::seconds(10));
    EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(WhileAWorkerWaits, ClosingTheRootWindow,
                         testing::Values("call", "dialog", "input", "sleep"));
