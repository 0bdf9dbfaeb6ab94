// A small program built like the tool, for the ways its orderly exit must hold.
//   exit_helper call|dialog|input|sleep
//     One worker waits in that way while the root window is closed the way a window manager
//     closes it. It must end promptly with status 0.
//   exit_helper let-go call|sleep
//     A worker waiting in that way is let go (destroyed) on the GUI thread while it holds a
//     tracked lock, then the root window is closed. Standard output gets "let go" once the
//     worker's owner has gone.
//   exit_helper signals sleep|stubborn|asking SIGNAL...
//     A worker sleeps in its retry pause (sleep, asking) or ignores its stop (stubborn) while the
//     helper sends itself each SIGNAL (INT, TERM or HUP) in turn, half a second apart, as long as
//     the root window is there; "closing:SIGNAL" is sent once the close has begun. With asking, the
//     root window's close request first asks with a box (answered by itself after 5 s) and
//     "asking:SIGNAL" is sent while that box waits. Standard output gets "sent SIGNAL" before each
//     signal and "closed" once the orderly close has ended.
//   exit_helper encoding
//     Only starts Tk and writes Tcl's system encoding (the file names' encoding) to standard error.
#include "app/unstopped_worker_end.hpp"
#include "foundation/tracked_mutex.hpp"
#include "foundation/worker.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/tk.hpp"

#include "support/wm_close.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int signal_named(const std::string& name) {
    if (name == "INT") return SIGINT;
    if (name == "TERM") return SIGTERM;
    if (name == "HUP") return SIGHUP;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string mode = args.empty() ? "" : args[0];
    const bool letGo = mode == "let-go";
    const bool bySignals = mode == "signals";
    if ((letGo || bySignals) && args.size() > 1) mode = args[1];
    axion::install_unstopped_worker_end();   // as the tool's main() does
    try {
        tk::init();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exit_helper: %s\n", e.what());
        return 2;
    }
    if (mode == "encoding") {
        std::fprintf(stderr, "%s", tk::call({"encoding", "system"}).c_str());
        tk::teardown();
        return 0;
    }
    tk::call({"label", ".l", "-text", "exit helper"});
    tk::call({"pack", ".l"});
    tk::update();

    auto worker = std::make_unique<axion::Worker>("helper worker");
    worker->start([mode, letGo](const axion::StopToken& stop) {
        if (mode == "stubborn") {
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));   // never looks at its stop
        }
        if (letGo && mode == "call") {
            for (;;) gui::call([] { return tk::call({"winfo", "exists", "."}); });   // ends when the bridge closes
        }
        while (!stop.stop_requested()) {
            if (mode == "call")
                gui::call([] { return tk::call({"winfo", "exists", "."}); });
            else if (mode == "dialog")
                dialogs::showinfo("Waiting", "The operator is away.");
            else if (mode == "input")
                dialogs::askstring("Waiting", "Type something:");
            else if (mode == "sleep" || mode == "asking")
                stop.sleep_for(std::chrono::hours(1));   // a retry loop's pause
            else
                throw std::runtime_error("unknown mode " + mode);
        }
    });

    // The signals are sent from a thread of their own once the main loop runs, so the orderly
    // close's handlers are in place.
    std::atomic<bool> rootGone{false}, asking{false};
    std::thread signaller;
    tk::Command rootDestroyed = tk::make_void_command([&](const std::vector<std::string>& w) {
        if (!w.empty() && w[0] == ".") rootGone = true;
    });
    tk::call({"bind", ".", "<Destroy>", rootDestroyed.name() + " %W"});
    tk::Command startSignals = tk::make_void_command([&](const std::vector<std::string>&) {
        signaller = std::thread([&] {
            for (std::size_t i = 2; i < args.size(); ++i) {
                const std::string closing = "closing:", whileAsked = "asking:";
                const bool whileClosing = args[i].rfind(closing, 0) == 0;
                const bool whileAsking = args[i].rfind(whileAsked, 0) == 0;
                const std::string name = whileClosing  ? args[i].substr(closing.size())
                                         : whileAsking ? args[i].substr(whileAsked.size())
                                                       : args[i];
                if (whileClosing)
                    while (!rootGone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (whileAsking)
                    while (!asking) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                if (!whileClosing && rootGone) return;
                say("sent " + name);
                kill(getpid(), signal_named(name));
            }
        });
    });

    tk::Command closer;
    closer = tk::make_void_command([&](const std::vector<std::string>&) {
        const bool waitsForOperator = mode == "dialog" || mode == "input";
        if (letGo) {
            axion::tracked_mutex storeLock;
            {
                std::lock_guard<axion::tracked_mutex> lk(storeLock);
                worker.reset();
            }
            say("let go");
            testsupport::close_root_as_a_window_manager_would();
        } else if (waitsForOperator && tk::call({"grab", "current"}).empty())
            tk::call({"after", 50, closer.name()});
        else
            testsupport::close_root_as_a_window_manager_would();
    });
    // The close request that asks first: the box waits in a nested event loop, as a tool's
    // question before it closes would. Nobody answers it here, so it answers itself after a while.
    tk::Command answerBox = tk::make_void_command([](const std::vector<std::string>&) {
        for (const auto& w : tk::eval({"winfo", "children", "."}).list())
            if (tk::call({"winfo", "toplevel", w}) == w) tk::call({"destroy", w});
    });
    tk::Command askFirst = tk::make_void_command([&](const std::vector<std::string>&) {
        tk::call({"after", 5000, answerBox.name()});
        asking = true;
        dialogs::askyesno("Closing", "Close the exit helper?");
        if (tk::exists(".")) tk::call({"destroy", "."});
    });
    if (mode == "asking") tk::call({"wm", "protocol", ".", "WM_DELETE_WINDOW", askFirst.name()});
    if (bySignals)
        tk::call({"after", 100, startSignals.name()});
    else
        tk::call({"after", 500, closer.name()});
    gui::run_until_closed();
    if (signaller.joinable()) signaller.join();
    if (bySignals) say("closed");
    closer.reset();
    askFirst.reset();
    answerBox.reset();
    startSignals.reset();
    rootDestroyed.reset();
    tk::teardown();
    return 0;
}
