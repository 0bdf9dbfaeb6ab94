// Runs a program as a child (a test helper program, or the tool itself) and reports how it ended:
// whether within the time allowed, how long it ran, its status (the exit status, or 128 + the
// signal that ended it), its standard output and its standard error.
// The two streams go to files in the test's temporary folder that are unlinked as soon as they are
// open, so nothing is left there, not even when the test itself is ended.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <string_view>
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
    std::string out;
    std::string err;
};

namespace detail {

// An open, already unlinked file in the test's temporary folder; -1 when none could be made.
inline int unlinked_capture_file() {
    std::string name = testing::TempDir() + "child_XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

inline std::string read_all(int fd) {
    std::string text;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return text;
}

} // namespace detail

// `dropEnv` names environment variables the child does not inherit (DISPLAY, to show that the
// program needs no display for what it is asked).
inline ChildOutcome run_child(const std::string& program, const std::vector<std::string>& args,
                              std::chrono::seconds allowed = std::chrono::seconds(30),
                              const std::vector<std::string>& dropEnv = {}) {
    ChildOutcome out;
    const int outFd = detail::unlinked_capture_file();
    const int errFd = detail::unlinked_capture_file();
    if (outFd < 0 || errFd < 0) {
        if (outFd >= 0) ::close(outFd);
        if (errFd >= 0) ::close(errFd);
        ADD_FAILURE() << "no capture file in " << testing::TempDir();
        return out;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    posix_spawn_file_actions_adddup2(&fa, errFd, 2);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool dropped = false;
        for (const auto& name : dropEnv)
            dropped = dropped || (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=');
        if (!dropped) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (spawned == 0) {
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
        out.out = detail::read_all(outFd);
        out.err = detail::read_all(errFd);
    }
    ::close(outFd);
    ::close(errFd);
    return out;
}

} // namespace testsupport
