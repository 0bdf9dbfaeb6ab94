// The whole tool as start-up builds it: the main window with every action whose work is built (the
// terminal, upload and download), the staged commit bound to the program page and the
// configuration file's services. app/main.cpp runs exactly this, and so do the tests that drive
// the tool end to end, so the two cannot part.
#pragma once

#include "app/transfer_gui/axion_transfer_commands.hpp"
#include "app/window/axion_main_window.hpp"

#include <memory>

class axion_Tool {
public:
    // Builds everything on the GUI thread after tk::init(); what fails passes to the caller.
    explicit axion_Tool(axion_MainWindowOptions options = {});
    // Unbinds the page and drops the transfer commands, then the main window. Run after the main
    // loop has ended (the orderly exit has stopped every worker), before the interpreter goes.
    ~axion_Tool();
    axion_Tool(const axion_Tool&) = delete;
    axion_Tool& operator=(const axion_Tool&) = delete;

    std::unique_ptr<axion_MainWindow> win;
    std::unique_ptr<axion_TransferCommands> transfers;
};
