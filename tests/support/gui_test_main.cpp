// Main of every GUI test binary: Tk runs on this (the main) thread, dialogs are answered by a
// scripted operator, and exceptions caught at command boundaries are collected for the tests.
//
// Each test process starts an X server of its own: test processes that ran in parallel on one
// display took the keyboard focus from each other. AXION_TEST_DISPLAY=shared keeps the display
// given in DISPLAY instead. AXION_TEST_WM names a window manager (openbox) to start on the own
// server before Tk, for the tests that must see windows framed.
#include "support/gui_fixture.hpp"
#include "support/window_manager.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t g_server = -1;

void stop_server() {
    if (g_server <= 0) return;
    kill(g_server, SIGTERM);
    int status = 0;
    waitpid(g_server, &status, 0);
    g_server = -1;
}

// Starts Xvfb on a free display number (it writes the number it chose to the pipe) and points
// DISPLAY at it. The server dies with this process, however it ends.
bool start_own_server() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        std::string fd = std::to_string(fds[1]);
        // AXION_TEST_SCREEN gives another screen size (a test binary of small-screen checks).
        const char* screen = std::getenv("AXION_TEST_SCREEN");
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen && *screen ? screen : "1600x1200x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    g_server = pid;
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (number.empty()) {
        stop_server();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const char* mode = std::getenv("AXION_TEST_DISPLAY");
    if (!(mode && std::strcmp(mode, "shared") == 0) && !start_own_server()) {
        std::fprintf(stderr, "cannot start an X server of this test's own (is Xvfb installed?)\n");
        return 1;
    }
    const char* wm = std::getenv("AXION_TEST_WM");
    const bool ownServer = g_server > 0;
    if (ownServer && wm && *wm) {
        std::string why;
        if (!testsupport::start_window_manager(wm, why)) {
            std::fprintf(stderr, "cannot start the window manager %s: %s\n", wm, why.c_str());
            stop_server();
            return 1;
        }
    }
    int rc = 1;
    try {
        tk::init();
        tk::call({"wm", "withdraw", "."});
        rc = RUN_ALL_TESTS();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot start Tk (is there a display?): %s\n", e.what());
    }
    testsupport::stop_window_manager();
    // Tk keeps its connection to the server until the process ends; the server goes after it
    // (it is told when this process has ended).
    return rc;
}
