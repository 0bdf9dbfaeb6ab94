// A window manager on the test's own X server, for the tests that must see windows framed as an
// operator's desktop frames them (AXION_TEST_WM=openbox, see gui_test_main.cpp).
//
// It is started with the configuration it ships with (not the user's), dies with the test
// process however that ends, and is counted as ready only once it has framed a window of ours:
// a window mapped earlier could be shown bare, or framed after the test has measured it.
#pragma once

#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/screen_place.hpp"
#include "toolkit/tk/tk.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace detail {

inline pid_t& window_manager_pid() {
    static pid_t pid = -1;
    return pid;
}

// Maps a small window on `display` and waits until the window manager has put it into a frame
// of its own (the window's parent is no longer the root). False when that takes longer than
// `limit` or the server went away.
inline bool framesAWindow(Display* d, std::chrono::milliseconds limit) {
    const ::Window root = DefaultRootWindow(d);
    XSetWindowAttributes attributes{};
    const ::Window probe = XCreateWindow(d, root, 0, 0, 40, 30, 0, CopyFromParent, InputOutput, CopyFromParent, 0,
                                         &attributes);
    XMapWindow(d, probe);
    XSync(d, False);
    bool framed = false;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!framed && std::chrono::steady_clock::now() < until) {
        ::Window r = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(d, probe, &r, &parent, &children, &count) == 0) break;
        if (children) XFree(children);
        framed = parent != root;
        if (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
    return framed;
}

} // namespace detail

// Starts window manager `name` (its program, found on PATH) on the display in DISPLAY and waits
// until it frames windows. On failure `why` says what went wrong and nothing is left running.
inline bool start_window_manager(const std::string& name, std::string& why) {
    // Its cache (where it writes its log) and configuration come from a folder of our own, gone
    // again once it has started: nothing of the user's is read or written.
    std::string scratch = (std::filesystem::temp_directory_path() / "axion-wm-XXXXXX").string();
    if (!mkdtemp(scratch.data())) {
        why = "no scratch folder for the window manager";
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        std::filesystem::remove_all(scratch);
        why = "cannot fork";
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        setenv("XDG_CACHE_HOME", scratch.c_str(), 1);
        setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
        execlp(name.c_str(), name.c_str(), "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    detail::window_manager_pid() = pid;

    bool ready = false;
    Display* d = XOpenDisplay(nullptr);
    if (d) {
        ready = detail::framesAWindow(d, std::chrono::seconds(20));
        XCloseDisplay(d);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (ready) return true;

    int status = 0;
    const bool ended = waitpid(pid, &status, WNOHANG) == pid;
    why = !d ? "cannot open the display" : ended ? name + " ended at its start (is it installed?)"
                                                 : name + " framed no window within 20 s";
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    detail::window_manager_pid() = -1;
    return false;
}

// Ends the window manager started above, if any, and waits for it.
inline void stop_window_manager() {
    pid_t& pid = detail::window_manager_pid();
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

// Shows the main window with `geometry` ("WxH+X+Y"), not resizable as the tool's is, and waits
// until it is mapped. False when it is not, or when it has no frame though a window manager was
// asked for. GUI thread only.
inline bool show_main_window(const std::string& geometry) {
    tk::call({"wm", "geometry", ".", geometry});
    tk::call({"wm", "resizable", ".", 0, 0});
    tk::call({"wm", "deiconify", "."});
    if (!gui::pump_until([] { return tk::call({"winfo", "ismapped", "."}) == "1"; }, std::chrono::seconds(5)))
        return false;
    tk::update();
    const char* wm = std::getenv("AXION_TEST_WM");
    return !(wm && *wm) || tk::frame_of(".") != tk::WindowFrame{};
}

} // namespace testsupport
