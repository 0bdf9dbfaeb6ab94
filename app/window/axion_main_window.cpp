/*
 * Builds the main window into the root window and tears it down again. The constructor lays out
 * the frames, builds the program page, then the link panel and the scan handler that needs both,
 * then the SETTINGS and ACTIONS groups, the logo, the settings and manuals buttons and the icon.
 * Buttons whose handlers live elsewhere come later through addActionButton, which places each one
 * at its fixed slot and reorders stacking so focus traversal follows the slots. The destructor
 * releases the owned objects before destroying the widgets and images, and only on the GUI thread.
 * axion_OpenPDFfiles opens the manuals and reports, in one box, those it could not open.
 */
#include "app/window/axion_main_window.hpp"

#include "app/window/axion_constants.hpp"
#include "app/window/axion_store_calls.hpp"
#include "catalogues/axion_dict.hpp"
#include "foundation/common_gui.hpp"
#include "foundation/images_dir.hpp"
#include "platform/document_launcher.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/window_background.hpp"

#include <system_error>
#include <vector>

namespace {

// Grid place, spacing and text of each action button the ACTIONS group keeps a place for.
struct ActionPlace {
    // Button text, grid column and row, horizontal padding, and widget name under the ACTIONS
    // group.
    const char* text;
    int column, row, padx;
    const char* name;
};
// An enum value outside the switch falls through to a blank place.
ActionPlace placeOf(axion_MainAction a) {
    switch (a) {
    case axion_MainAction::UploadToUnit: return {"UPLOAD\nTO UNIT", 0, 1, 4, "btnUpl"};
    case axion_MainAction::DownloadFromUnit: return {"DOWNLOAD\nFROM UNIT", 1, 1, 7, "btnDnwl"};
    case axion_MainAction::OpenTerminal: return {"OPEN TERMINAL", 0, 3, 7, "btnOpen"};
    }
    return {"", 0, 0, 0, "btn"};
}

// Focus traversal follows the stacking order: the group's buttons keep the order of their places.
int rankOf(axion_MainAction a) { return static_cast<int>(a); }
constexpr int MANUALS_RANK = 3;

} // namespace

void axion_OpenPDFfiles(const std::filesystem::path& dir, const std::string& parent) {
    std::vector<std::string> missing, failed;
    for (const char* name : {axion_MANUAL_CONTROLLER, axion_MANUAL_SOFTWARE}) {
        // An empty dir leaves the bare name, resolved against the working directory.
        const std::filesystem::path file = dir.empty() ? std::filesystem::path(name) : dir / name;
        std::error_code ec;
        // The error_code form makes a failed status check count as missing instead of throwing.
        if (!std::filesystem::is_regular_file(file, ec)) {
            missing.push_back(name);
            continue;
        }
        // A viewer that fails to start is recorded and the loop goes on to the next manual.
        if (!platform::openDocument(file.native())) failed.push_back(name);
    }
    // No box when every manual was found and opened.
    if (missing.empty() && failed.empty()) return;
    std::string text;
    // Adds a heading and one name per line, with a blank line between sections; an empty list adds
    // nothing. Example: only the software manual missing gives "Manual not found in the working
    // directory:\nAxion Software Manual.pdf".
    auto list = [&text](const char* head, const std::vector<std::string>& names) {
        if (names.empty()) return;
        if (!text.empty()) text += "\n\n";
        text += head;
        for (const auto& n : names) text += "\n" + n;
    };
    list("Manual not found in the working directory:", missing);
    list("The viewer could not be started for:", failed);
    dialogs::showerror("Error", tk::SysText(text), parent);
}

axion_MainWindow::axion_MainWindow(axion_MainWindowOptions options) : options_(std::move(options)) {
    const std::string root = axion_Root;

    // Every window the tool opens from here on, Tk's own dialogs included, stands on the root
    // window's background.
    window_background::use_common();
    // The root window, and the switch images the terminal's autosave switches show.
    tk::call({root, "configure", "-background", brenloCommonBg, "-borderwidth", 0});
    tk::call({"wm", "title", root, axion_Title});
    // A missing or unreadable switch image throws out of the constructor.
    axion_ToggleImage_Off = image("axion_ToggleImage_Off", axion::images::toggleOff);
    axion_ToggleImage_On = image("axion_ToggleImage_On", axion::images::toggleOn);
    tk::call({"wm", "resizable", root, 0, 0});

    axion_MainFrame = tk::child_path(root, "mainFrame");
    tk::call({"frame", axion_MainFrame, "-background", "grey"});
    // One pixel of padding above the main frame and none below.
    tk::call({"grid", axion_MainFrame, "-column", 0, "-row", 1, "-pady", std::vector<std::string>{"1", "0"}});
    axion_LeftFrame = axion_MainFrame + ".leftFrame";
    tk::call({"frame", axion_LeftFrame, "-background", brenloCommonBg});
    tk::call({"grid", axion_LeftFrame, "-column", 0, "-row", 0, "-columnspan", 1, "-sticky", "nsew"});
    axion_RightFrame = axion_MainFrame + ".rightFrame";
    tk::call({"frame", axion_RightFrame, "-background", brenloCommonBg});
    tk::call({"grid", axion_RightFrame, "-column", 1, "-row", 0, "-columnspan", 1, "-sticky", "nsew"});

    axion_rightFrame_ProgLblFrame = axion_RightFrame + ".progLblFrame";
    tk::call({"frame", axion_rightFrame_ProgLblFrame, "-background", brenloCommonBg});
    tk::call({"grid", axion_rightFrame_ProgLblFrame, "-column", 0, "-row", 0, "-columnspan", 1, "-rowspan", 1,
              "-padx", 10, "-pady", 10, "-sticky", "nsew"});
    // The page is built before the link panel because the scan handler below needs both.
    axion_ProgGui = axion_BuildProgramPage(axion_rightFrame_ProgLblFrame, root);

    axion_LeftFrame_Frame = axion_LeftFrame + ".linkFrame";
    tk::call({"frame", axion_LeftFrame_Frame, "-background", brenloCommonBg});
    tk::call({"grid", axion_LeftFrame_Frame, "-column", 0, "-row", 0, "-columnspan", 1, "-rowspan", 1, "-padx", 10,
              "-pady", 10, "-sticky", "nsew"});
    axion_InterfGui = std::make_unique<interface_InterfaceGui>(axion_LeftFrame_Frame, root, options_.linkOptions);
    scanHandler = std::make_unique<axion_ScanHandler>(*axion_InterfGui, *axion_ProgGui, axion_MbObj, options_.scanSleep);
    // Besides the panel's own switches, the actions that start link work wait for a running scan.
    scanHandler->setLinkControls([this] { return std::vector<std::string>{axion_BtnUpl, axion_BtnDnwl, axion_BtnOpen}; });

    // The group titles in the palette's blue on the common background.
    tk::call({"ttk::style", "configure", "TLabelframe", "-foreground", brenloBlue, "-background", brenloCommonBg});
    tk::call({"ttk::style", "configure", "TLabelframe.Label", "-foreground", brenloBlue, "-background",
              brenloCommonBg, "-font", "Calibri 11"});
    // Builds one titled group in the left frame at the given row and returns its path.
    auto group = [this](const char* name, const char* text, int row) {
        const std::string g = axion_LeftFrame + "." + name;
        tk::call({"ttk::labelframe", g, "-text", text, "-borderwidth", 2, "-relief", "solid", "-padding", 10,
                  "-style", "TLabelframe"});
        tk::call({"grid", g, "-column", 0, "-row", row, "-padx", 10, "-pady", 10, "-sticky", "swe"});
        return g;
    };
    // Rows of the left frame: link panel 0, SETTINGS 2, ACTIONS 3, logo 4.
    axion_SettingsLabelFrame = group("settingsGroup", "SETTINGS", 2);
    axion_ActionsLabelFrame = group("actionsGroup", "ACTIONS", 3);

    axion_Logo = image("axion_Logo", axion::images::logo);
    axion_LogoContainer = axion_LeftFrame + ".logo";
    tk::call({"label", axion_LogoContainer, "-image", axion_Logo, "-background", brenloCommonBg});
    tk::call({"grid", axion_LogoContainer, "-column", 0, "-row", 4, "-pady", std::vector<std::string>{"10", "30"}});

    // Built before the settings buttons, whose commands it supplies.
    popups = std::make_unique<axion_Popups>(root, *axion_ProgGui);
    axion_BtnOpts = mainButton(axion_SettingsLabelFrame, "btnOpts", "GENERAL\nSETTINGS", 0, 0, 4,
                               popups->openOptsCommand());
    axion_BtnSeqs = mainButton(axion_SettingsLabelFrame, "btnSeqs", "SEQUENCE\nSETTINGS", 1, 0, 7,
                               popups->openSeqsCommand());

    const std::filesystem::path manualsDir = options_.manualsDir;
    manualsCmd_ = tk::make_void_command(
        [manualsDir, root](const std::vector<std::string>&) { axion_OpenPDFfiles(manualsDir, root); },
        "axion_OpenPDFfiles");
    axion_BtnOpenOpManual =
        mainButton(axion_ActionsLabelFrame, "btnOpenOpManual", "OPEN MANUALS", 1, 3, 7, manualsCmd_.name());

    // Set last; a failure here only leaves iconSet false.
    setIcon();
}

axion_MainWindow::~axion_MainWindow() {
    try {
        // Nothing is torn down off the GUI thread or without Tk.
        if (!tk::initialized() || !tk::on_gui_thread()) return;
        // Popups and the scan handler go first because they hold references to the page and the
        // panel; then the panel and the page, then the widgets.
        popups.reset();
        scanHandler.reset();
        axion_InterfGui.reset();
        axion_ProgGui.reset();
        if (tk::exists(axion_MainFrame)) tk::call({"destroy", axion_MainFrame});
        // Images are deleted after the widgets using them are destroyed; names never set are
        // skipped.
        for (const auto& img : {axion_Logo, axion_ToggleImage_Off, axion_ToggleImage_On})
            if (!img.empty()) tk::call({"image", "delete", img});
    } catch (const std::exception&) {
    }
}

std::string axion_MainWindow::image(const char* name, const std::string& file) {
    // A non-empty imagesDir in the options takes the place of the default directory.
    const std::filesystem::path path = (options_.imagesDir.empty() ? axion::imagesDir() : options_.imagesDir) / file;
    // Fails with the toolkit's message when the file is missing or unreadable (the path as the
    // file system names it, on the system-text road).
    return tk::call({"image", "create", "photo", name, "-file", path});
}

std::string axion_MainWindow::mainButton(const std::string& parent, const char* name, const char* text, int column,
                                         int row, int padx, const std::string& command) {
    const std::string b = parent + "." + name;
    tk::call({"button", b, "-text", text, "-background", brenloBlue, "-foreground", brenloWhite, "-font",
              "Calibri 12", "-height", 2, "-width", 22, "-command", command});
    tk::call({"grid", b, "-column", column, "-row", row, "-padx", padx, "-pady", 4});
    return b;
}

void axion_MainWindow::setIcon() {
    // The icon of this window and, as the default, of every window opened later. Without a
    // readable icon the windows simply have none.
    try {
        const std::string icon = image("axion_Icon", axion::images::windowIcon);
        tk::call({"wm", "iconphoto", axion_Root, "-default", icon});
        iconSet = true;
    } catch (const tk::TclError&) {
        iconSet = false;
    }
}

std::string axion_MainWindow::addActionButton(axion_MainAction action, std::function<void()> command) {
    // The Tcl arguments are ignored; the click only runs the stored function.
    tk::Command cmd = tk::make_void_command([fn = std::move(command)](const std::vector<std::string>&) { fn(); },
                                            "axion_action");
    const ActionPlace p = placeOf(action);
    const std::string b = axion_ActionsLabelFrame + "." + p.name;
    if (tk::exists(b)) {
        // An existing button only has its command swapped; the map entry is replaced after it
        // points to the new one.
        tk::call({b, "configure", "-command", cmd.name()});
    } else {
        mainButton(axion_ActionsLabelFrame, p.name, p.text, p.column, p.row, p.padx, cmd.name());
        // Below the first later button in the focus order.
        std::string next = axion_BtnOpenOpManual;
        int nextRank = MANUALS_RANK;
        for (const auto& [other, c] : actionCmds_) {
            const int r = rankOf(other);
            if (r > rankOf(action) && r < nextRank) {
                nextRank = r;
                next = axion_ActionsLabelFrame + "." + placeOf(other).name;
            }
        }
        // Lowering the new button below that one puts it earlier in the focus order.
        tk::call({"lower", b, next});
    }
    actionCmds_[action] = std::move(cmd);
    // Records the path the scan handler's link controls read.
    switch (action) {
    case axion_MainAction::UploadToUnit: axion_BtnUpl = b; break;
    case axion_MainAction::DownloadFromUnit: axion_BtnDnwl = b; break;
    case axion_MainAction::OpenTerminal: axion_BtnOpen = b; break;
    }
    return b;
}

std::unique_ptr<axion_MainWindow> axion_BuildMainWindow(axion_MainWindowOptions options) {
    return std::make_unique<axion_MainWindow>(std::move(options));
}
