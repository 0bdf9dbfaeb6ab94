// The installed program starts from any working directory: `cmake --install` of this build into
// a scratch prefix whose name holds characters beyond ASCII (é, ü and Cyrillic letters), then
// prefix/bin/axion-qx started in an empty folder elsewhere (so named too) loads its images from
// the prefix, shows its main window and ends with status 0 and no message when the window is
// closed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

// After gtest: Xlib defines None.
#include "support/wm_close.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

pid_t spawn(std::vector<std::string> argv, const fs::path& dir, const fs::path& err) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Waits up to `limit` for `pid` to end; its exit status, or -1.
int waitEnd(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int st = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    return -1;
}

std::string text(const fs::path& f) {
    std::ifstream in(f);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The mapped top-level window titled `title`, or 0.
Window findWindow(Display* d, const std::string& title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a{};
        char* name = nullptr;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && XFetchName(d, children[i], &name) &&
            name) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

TEST(Installed, TheProgramStartsFromAnotherFolderAndEndsWhenItsWindowCloses) {
    const fs::path root = fs::path(testing::TempDir()) / ("axion_install_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path elsewhere = root / "\xD0\xB4\xD1\x80\xD1\x83\xD0\xB3\xD0\xBE\xD0\xB5 \xC3\xA9";
    fs::create_directories(elsewhere);
    const fs::path prefix = root / "Pr\xC3\xA9" "fix \xC3\xBC \xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3";

    const pid_t install =
        spawn({AXION_CMAKE, "--install", AXION_BUILD_DIR, "--prefix", prefix.string()}, root, root / "install.err");
    ASSERT_GT(install, 0);
    ASSERT_EQ(waitEnd(install, 120s), 0) << text(root / "install.err");
    const fs::path program = prefix / "bin" / "axion-qx";
    ASSERT_TRUE(fs::is_regular_file(program));
    for (const char* img : {"Vortel.png", "favicon.png", "arrow_left_white_25x25.gif", "toggle_switch_on.png"})
        EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "axion-qx" / "imgs" / img)) << img;

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const pid_t pid = spawn({program.string()}, elsewhere, root / "tool.err");
    ASSERT_GT(pid, 0);
    Window win = 0;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!win && std::chrono::steady_clock::now() < end) {
        win = findWindow(d, "Axion QX V1.0");
        if (!win && waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(20ms);
    }
    if (!win) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        XCloseDisplay(d);
        FAIL() << "no main window; the program said: " << text(root / "tool.err");
    }

    // Closed as a window manager closes it.
    testsupport::send_wm_delete(d, win);
    EXPECT_EQ(waitEnd(pid, 20s), 0);
    XCloseDisplay(d);
    EXPECT_EQ(text(root / "tool.err"), "");
    fs::remove_all(root);
}

} // namespace
