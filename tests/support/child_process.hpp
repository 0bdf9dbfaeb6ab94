// Runs one of the test helper programs and reports how it ended: whether within the time
// allowed, how long it ran, its status (the exit status, or 128 + the signal that ended it) and its
// standard error.
#pragma once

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
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

struct ChildOutcome {
    bool ended = false;
    int status = -1;
    std::chrono::milliseconds took{0};   // from just before the start to the end or the kill
    std::string err;
};

inline ChildOutcome run_child(const std::string& program, const std::vector<std::string>& args,
                              std::chrono::seconds allowed = std::chrono::seconds(30)) {
    std::string tag;
    for (const auto& a : args) tag += "_" + a;
    const std::string errFile = testing::TempDir() + "child" + tag + "_" + std::to_string(::getpid()) + ".err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ChildOutcome out;
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0) return out;
    int st = 0;
    while (!out.ended && std::chrono::steady_clock::now() - start < allowed) {
        out.ended = waitpid(pid, &st, WNOHANG) == pid;
        if (!out.ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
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

} // namespace testsupport
