// Start-up of the tool: the GUI thread, the main window with every action whose work is built, the
// toolkit's main loop, orderly exit.
#include "app/configfile_commands.hpp"
#include "app/staging/axion_staged_config.hpp"
#include "app/staging/axion_staged_page.hpp"
#include "app/terminal/terminal_install.hpp"
#include "app/transfer_gui/axion_transfer_commands.hpp"
#include "app/window/axion_main_window.hpp"
#include "settings/opts.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/tk.hpp"

#include <cstdio>
#include <memory>

namespace {

// The configuration file's commands reach the stores and the page only through these.
void installConfigFileServices(axion_MainWindow& win) {
    axion_ConfigFileServices s;
    s.saveShownProgram = [&win] { return win.axion_ProgGui->SaveCurrent(); };
    s.capture = [] { return axion_CaptureStagedConfig(); };
    s.commit = [](const axion_StagedConfig& cfg) { return axion_CommitStagedConfig(cfg); };
    s.setHeaderWord = [](int word) { opts_Options.set(opts_ELEM_HEADER, axion::Value(word)); };
    axion_SetConfigFileServices(std::move(s));
}

} // namespace

int main() {
    try {
        tk::init();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "axion-qx: %s\n", e.what());
        return 1;
    }
    std::unique_ptr<axion_MainWindow> win;
    std::unique_ptr<axion_TransferCommands> transfers;
    try {
        win = axion_BuildMainWindow();
        axion_InstallTerminal(*win);
        axion_BindStagedCommitToPage(win->axion_ProgGui.get());
        installConfigFileServices(*win);
        transfers = axion_InstallTransferCommands(*win);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "axion-qx: %s\n", e.what());
        return 1;
    }
    // Closing the main window stops every worker (the event loop serving them until they have
    // ended), then closes the bridge, so no thread is left waiting for the GUI thread; the
    // windows' owners and then the interpreter go after that.
    gui::run_until_closed();
    axion_BindStagedCommitToPage(nullptr);
    transfers.reset();
    win.reset();
    tk::teardown();
    return 0;
}
