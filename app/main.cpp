// Start-up of the tool: the GUI thread, the whole tool (app/axion_tool.hpp), the toolkit's main
// loop, orderly exit.
#include "app/axion_tool.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/tk.hpp"

#include <cstdio>
#include <memory>

int main() {
    try {
        tk::init();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "axion-qx: %s\n", e.what());
        return 1;
    }
    std::unique_ptr<axion_Tool> tool;
    try {
        tool = std::make_unique<axion_Tool>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "axion-qx: %s\n", e.what());
        return 1;
    }
    // Closing the main window stops every worker (the event loop serving them until they have
    // ended), then closes the bridge, so no thread is left waiting for the GUI thread; the
    // windows' owners and then the interpreter go after that.
    gui::run_until_closed();
    tool.reset();
    tk::teardown();
    return 0;
}
