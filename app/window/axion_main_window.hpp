// The main window "Axion QX V1.0": on the left the link panel, the SETTINGS and ACTIONS button
// groups and the logo; on the right the program page. It owns, for the life of the process, the
// program page, the link panel, the Modbus frame builder, the two settings windows and the
// window's images. The connection record is the process-wide axion_ConnectedSystemData.
//
// Build it once on the GUI thread after tk::init(), then run the toolkit's main loop. Actions
// whose handlers live elsewhere (upload, download, terminal) get their buttons through
// addActionButton, at the places the ACTIONS group keeps for them.
#pragma once

#include "app/window/axion_popups.hpp"
#include "app/window/axion_scan.hpp"
#include "link/interface_gui.hpp"
#include "link/mb.hpp"
#include "programs/progs_gui.hpp"
#include "toolkit/tk/tk.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// The two manuals, opened in this order from the working directory.
inline constexpr const char axion_MANUAL_CONTROLLER[] = "Manual - ZEM-1 and ZEM-1A Series.pdf";
inline constexpr const char axion_MANUAL_SOFTWARE[] = "Axion Software Manual.pdf";

// "OPEN MANUALS": hands each manual found in `dir` (empty: the working directory, the files then
// go by their bare names) to platform::openDocument, the controller manual first. Manuals that are
// missing, or that the viewer could not be started for, are named in one "Error" box placed over
// `parent`; the others are still opened. Returns without waiting for any viewer.
void axion_OpenPDFfiles(const std::filesystem::path& dir = {}, const std::string& parent = ".");

// The action buttons other steps add, in the ACTIONS group.
enum class axion_MainAction {
    UploadToUnit,       // "UPLOAD\nTO UNIT", column 0, row 1
    DownloadFromUnit,   // "DOWNLOAD\nFROM UNIT", column 1, row 1
    OpenTerminal,       // "OPEN TERMINAL", column 0, row 3
};

struct axion_MainWindowOptions {
    // The link panel's port lister and time-outs (tests list their own ports).
    interface_LinkOptions linkOptions;
    // Where "OPEN MANUALS" looks for the manuals; empty for the working directory.
    std::filesystem::path manualsDir;
    // Where the images are read from; empty: axion::imagesDir(), found from the program's place.
    std::filesystem::path imagesDir;
    // The pauses of the scan's requests; empty: the event loop turns for their time.
    std::function<void(std::chrono::milliseconds)> scanSleep;
};

class axion_MainWindow {
public:
    // Builds the whole window into the root window ".". A missing or unreadable icon is skipped;
    // any other failure (a missing logo or switch image) passes to the caller.
    explicit axion_MainWindow(axion_MainWindowOptions options = {});
    ~axion_MainWindow();
    axion_MainWindow(const axion_MainWindow&) = delete;
    axion_MainWindow& operator=(const axion_MainWindow&) = delete;

    // Creates the button of `action` with `command` run by a click on it, and returns its path.
    // Adding an action twice replaces its command.
    std::string addActionButton(axion_MainAction action, std::function<void()> command);

    // Starts the scan of the side whose "Scan Now" button `eventWidget` is, on its worker; with
    // none, only empties the connection record (axion_ScanHandler::axion_ScanForScrewDriver).
    void axion_ScanForScrewDriver(const std::optional<std::string>& eventWidget) {
        scanHandler->axion_ScanForScrewDriver(eventWidget);
    }

    // --- windows and objects other parts use ---
    const std::string axion_Root = ".";
    std::unique_ptr<progs_ProgGui> axion_ProgGui;
    std::unique_ptr<interface_InterfaceGui> axion_InterfGui;
    mb_MbClass axion_MbObj;
    // The "Scan Now" handler of both scan buttons, and the identity-reset hook of the page.
    std::unique_ptr<axion_ScanHandler> scanHandler;
    std::unique_ptr<axion_Popups> popups;   // axion_OpenOptsPopup, axion_OpenSeqsPopup, closePopup

    // Tk photo images: the autosave switches and the logo.
    std::string axion_ToggleImage_Off, axion_ToggleImage_On, axion_Logo;
    // Whether the window icon could be set.
    bool iconSet = false;

    // --- widgets ---
    std::string axion_MainFrame, axion_LeftFrame, axion_RightFrame;
    std::string axion_rightFrame_ProgLblFrame, axion_LeftFrame_Frame;
    std::string axion_SettingsLabelFrame, axion_ActionsLabelFrame, axion_LogoContainer;
    std::string axion_BtnOpts, axion_BtnSeqs;
    std::string axion_BtnUpl, axion_BtnDnwl, axion_BtnOpen;   // empty until added
    std::string axion_BtnOpenOpManual;

private:
    std::string image(const char* name, const std::string& file);
    std::string mainButton(const std::string& parent, const char* name, const char* text, int column, int row,
                           int padx, const std::string& command);
    void setIcon();

    axion_MainWindowOptions options_;
    tk::Command manualsCmd_;
    std::map<axion_MainAction, tk::Command> actionCmds_;
};

// Start-up's one call: builds the main window. The caller then runs gui::main_loop().
std::unique_ptr<axion_MainWindow> axion_BuildMainWindow(axion_MainWindowOptions options = {});
