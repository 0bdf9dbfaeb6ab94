// Start-up of the tool: the GUI thread, the root window, then the toolkit's main loop.
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/tk.hpp"

#include <cstdio>

int main() {
    try {
        tk::init();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "axion-qx: %s\n", e.what());
        return 1;
    }
    tk::call({"wm", "title", ".", "Axion QX V1.0"});
    try {
        tk::call({"image", "create", "photo", "axion_icon", "-file", "imgs/favicon.png"});
        tk::call({"wm", "iconphoto", ".", "-default", "axion_icon"});
    } catch (const tk::TclError&) {
        // A missing icon never stops start-up.
    }
    gui::main_loop();
    return 0;
}
