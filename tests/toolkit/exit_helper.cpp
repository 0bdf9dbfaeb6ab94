// A small program built like the tool: one worker waits in a given way while the root window is
// closed the way a window manager closes it. It must end promptly with status 0.
//   exit_helper call|dialog|input|sleep
// With "encoding" it only starts Tk and writes Tcl's system encoding (the file names' encoding) to
// standard error.
#include "foundation/worker.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/tk.hpp"

#include "support/wm_close.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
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

    axion::Worker worker("helper worker");
    worker.start([&](const axion::StopToken& stop) {
        while (!stop.stop_requested()) {
            if (mode == "call")
                gui::call([] { return tk::call({"winfo", "exists", "."}); });
            else if (mode == "dialog")
                dialogs::showinfo("Waiting", "The operator is away.");
            else if (mode == "input")
                dialogs::askstring("Waiting", "Type something:");
            else if (mode == "sleep")
                stop.sleep_for(std::chrono::hours(1));   // a retry loop's pause
            else
                throw std::runtime_error("unknown mode " + mode);
        }
    });
    // The dialogs hold the input grab while they wait for the operator: close only then.
    tk::Command closer;
    closer = tk::make_void_command([&](const std::vector<std::string>&) {
        const bool waitsForOperator = mode == "dialog" || mode == "input";
        if (waitsForOperator && tk::call({"grab", "current"}).empty())
            tk::call({"after", 50, closer.name()});
        else
            testsupport::close_root_as_a_window_manager_would();
    });
    tk::call({"after", 500, closer.name()});
    gui::run_until_closed();
    closer.reset();
    tk::teardown();
    return 0;
}
