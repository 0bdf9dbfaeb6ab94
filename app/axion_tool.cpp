#include "app/axion_tool.hpp"

#include "app/configfile_commands.hpp"
#include "app/staging/axion_staged_config.hpp"
#include "app/staging/axion_staged_page.hpp"
#include "app/terminal/terminal_install.hpp"
#include "settings/opts.hpp"
#include "toolkit/tk/input_methods.hpp"
#include "toolkit/tk/kept_fonts.hpp"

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

axion_Tool::axion_Tool(axion_MainWindowOptions options) {
    // Several hundred widgets name their own fonts: the class defaults they are made with stay
    // open instead of being opened and closed once per widget.
    tk::keep_fonts_open();
    // Input methods only while a window taking typed text holds the focus: the main window's
    // several hundred buttons, labels and frames get no input context, which would cost X round
    // trips each when the window is first shown.
    tk::use_input_methods_while_typing();
    win = axion_BuildMainWindow(std::move(options));
    axion_InstallTerminal(*win);
    axion_BindStagedCommitToPage(win->axion_ProgGui.get());
    installConfigFileServices(*win);
    transfers = axion_InstallTransferCommands(*win);
}

axion_Tool::~axion_Tool() {
    axion_BindStagedCommitToPage(nullptr);
    // The services refer to this window.
    axion_SetConfigFileServices({});
    transfers.reset();
    axion_UninstallTerminal();
    win.reset();
}
