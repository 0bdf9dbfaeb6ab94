// Start-up of the tool: the GUI thread, the root window, the toolkit's main loop, orderly exit.
#include "link/interface_gui.hpp"
#include "programs/progs_gui.hpp"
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
    tk::call({"wm", "title", ".", "Axion QX V1.0"});
    try {
        tk::call({"image", "create", "photo", "axion_icon", "-file", "imgs/favicon.png"});
        tk::call({"wm", "iconphoto", ".", "-default", "axion_icon"});
    } catch (const tk::TclError&) {
        // A missing icon never stops start-up.
    }
    // The link panel on the left, the program page on the right, as the main window will hold
    // them once it is built around them.
    std::unique_ptr<interface_InterfaceGui> interfGui;
    std::unique_ptr<progs_ProgGui> progGui;
    try {
        tk::call({"frame", ".interfFrame", "-bg", "white"});
        tk::call({"grid", ".interfFrame", "-row", 0, "-column", 0, "-sticky", "nw", "-padx", 4, "-pady", 4});
        interfGui = std::make_unique<interface_InterfaceGui>(".interfFrame", ".");
        tk::call({"frame", ".progsFrame"});
        tk::call({"grid", ".progsFrame", "-row", 0, "-column", 1, "-sticky", "nsew"});
        progGui = std::make_unique<progs_ProgGui>(".progsFrame", ".");
        progGui->setPrgLimits();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "axion-qx: %s\n", e.what());
        return 1;
    }
    // Closing the main window stops every worker (the event loop serving them until they have
    // ended), then closes the bridge, so no thread is left waiting for the GUI thread; the
    // windows' owners and then the interpreter go after that.
    gui::run_until_closed();
    progGui.reset();
    interfGui.reset();
    tk::teardown();
    return 0;
}
