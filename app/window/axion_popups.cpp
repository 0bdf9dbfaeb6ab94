#include "app/window/axion_popups.hpp"

#include "app/window/axion_constants.hpp"
#include "app/window/axion_store_calls.hpp"
#include "foundation/common_gui.hpp"
#include "programs/progs_gui.hpp"
#include "programs/progs_store.hpp"
#include "sequences/seqs_gui.hpp"
#include "settings/opts_gui.hpp"
#include "toolkit/bgui.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/screen_place.hpp"

#include <algorithm>

namespace {

constexpr const char PASSCODE_TITLE[] = "Passcode Lock";
constexpr const char PASSCODE_PROMPT[] = "Enter the controller passcode:";
constexpr const char PASSCODE_WRONG[] = "Incorrect passcode.";
// Offset of the windows from the main window's top-left corner.
constexpr int POPUP_OFFSET = 20;

} // namespace

axion_Popups::axion_Popups(std::string root, progs_ProgGui& page) : root_(std::move(root)), page_(page) {
    openOptsCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { axion_OpenOptsPopup(); },
                                         "axion_OpenOptsPopup");
    openSeqsCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { axion_OpenSeqsPopup(); },
                                         "axion_OpenSeqsPopup");
    closeCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { closePopup(); }, "closePopup");
    saveCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { saveAll(); }, "saveAll");
    focusOutCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { toggleSaveBtnColor(); },
                                         "toggleSaveBtnColor");
    unitDecCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { unitArrow(-1); }, "btnDecUnitConv");
    unitIncCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { unitArrow(+1); }, "btnIncUnitConv");
}

axion_Popups::~axion_Popups() {
    try {
        if (tk::initialized() && tk::on_gui_thread()) closePopup();
    } catch (const std::exception&) {
    }
}

void axion_Popups::closePopup() {
    // Closing twice, or before anything was opened, finds no window and does nothing.
    try {
        tk::close_modal_popup(popup, prevGrab_);
    } catch (const tk::TclError&) {
    }
    // The panels' commands name them: they go with their window.
    axion_Opts.reset();
    axion_Seqs.reset();
}

std::string axion_Popups::openWindow() {
    // One window at a time: a second opening replaces the first.
    closePopup();
    popup = tk::child_path(".", "popup");
    prevGrab_ = tk::open_modal_popup(popup, closeCmd_.name());
    tk::call({popup, "configure", "-background", brenloCommonBg});
    tk::call({"wm", "title", popup, axion_Title});
    const std::string frame = popup + ".frame";
    tk::call({"frame", frame, "-background", brenloCommonBg});
    tk::call({"grid", frame, "-column", 0, "-row", 0});
    return frame;
}

void axion_Popups::showWindow() {
    // Placed once its contents are built, then shown: it never opens elsewhere first.
    const auto [x, y] = tk::frame_corner(root_);
    tk::show_modal_popup(popup, root_, std::pair{x + POPUP_OFFSET, y + POPUP_OFFSET});
}

void axion_Popups::axion_OpenOptsPopup() {
    if (axion_PasscodeEnabled()) {
        // Masked: the passcode is never shown, printed or logged.
        const std::optional<std::string> typed = dialogs::askstring(PASSCODE_TITLE, PASSCODE_PROMPT, true, root_);
        if (!typed || !axion_PasscodeMatches(*typed)) {
            dialogs::showerror(PASSCODE_TITLE, PASSCODE_WRONG, root_);
            return;
        }
    }

    const axion_CommitResult commit = axion_CommitShownProgram(page_);
    if (commit.error) {
        // A field holds a text that is no value of its kind (typed and not yet checked): the window
        // stays closed, so the operator can mend the field first.
        dialogs::showerror("Error", "Program " + std::to_string(commit.program) + " could not be stored: " +
                                        *commit.error,
                           root_);
        return;
    }
    if (commit.emptyRowLabel)
        dialogs::showerror("Error", "Invalid value for \" " + *commit.emptyRowLabel + "\", program: " +
                                        std::to_string(commit.program),
                           root_);

    const std::string frame = openWindow();
    axion_Opts = axion_BuildOptsPanel(frame, root_);
    tk::call({axion_OptsCloseButton(*axion_Opts), "configure", "-command", closeCmd_.name()});
    const std::string save = axion_OptsSaveButton(*axion_Opts);
    tk::call({save, "configure", "-command", saveCmd_.name()});
    tk::call({"bind", save, "<FocusOut>", focusOutCmd_.name()});
    // The unit arrows' commands make the field's own step and then apply the unit it shows, so a
    // release off an arrow (no command) changes nothing and the space key acts like a click.
    bgui_GuiElement& unit = axion_UnitField(*axion_Opts);
    tk::call({unit.btnDec, "configure", "-command", unitDecCmd_.name()});
    tk::call({unit.btnInc, "configure", "-command", unitIncCmd_.name()});
    showWindow();
}

void axion_Popups::axion_OpenSeqsPopup() {
    const std::string frame = openWindow();
    axion_Seqs = axion_BuildSeqsEditor(frame, root_);
    tk::call({axion_SeqsCloseButton(*axion_Seqs), "configure", "-command", closeCmd_.name()});
    showWindow();
}

void axion_Popups::saveAll() {
    if (!axion_Opts) return;
    // A refused save stored nothing and has said why: Save keeps its colour.
    if (!axion_SaveOptsPanel(*axion_Opts)) return;
    axion_ReloadShownProgram(page_);
    const std::string save = axion_OptsSaveButton(*axion_Opts);
    tk::call({save, "configure", "-background", brenloGrey});
    tk::call({"focus", save});
}

void axion_Popups::toggleSaveBtnColor() {
    if (!axion_Opts) return;
    const std::string save = axion_OptsSaveButton(*axion_Opts);
    if (tk::exists(save)) tk::call({save, "configure", "-background", brenloBlue});
}

void axion_Popups::unitArrow(int direction) {
    if (!axion_Opts) return;
    bgui_GuiElement& unit = axion_UnitField(*axion_Opts);
    currMeasureUnit = unit.updateVar->get();
    if (direction < 0)
        unit.btnDecCb();
    else
        unit.btnIncCb();
    // The unit is the one the field shows after its step (which stops at either end), so the page,
    // the record and the field always name the same unit. A text that is no unit changes nothing.
    const std::string shown = unit.updateVar->get();
    const std::vector<std::string> names = unit.opts ? *unit.opts : std::vector<std::string>{};
    const auto it = std::find(names.begin(), names.end(), shown);
    if (it == names.end()) return;
    changeTorqueUnit(static_cast<int>(it - names.begin()));
}

void axion_Popups::changeTorqueUnit(int unitInd) {
    if (unitInd < 0 || unitInd >= static_cast<int>(progs_UnitMeasures.size())) return;
    if (unitInd == progs_TorqueLimitInd.load()) return;
    // What the fields show was typed in the old unit: stored in it before the page is refilled.
    const axion_CommitResult commit = axion_CommitShownProgram(page_);
    axion_ApplyTorqueUnit(page_, unitInd);
    if (axion_Opts) {
        // A later Save of the panel writes its unit field into the record: it must name this unit.
        bgui_GuiElement& unit = axion_UnitField(*axion_Opts);
        if (unit.opts && static_cast<std::size_t>(unitInd) < unit.opts->size())
            unit.updateVar->set((*unit.opts)[static_cast<std::size_t>(unitInd)]);
    }
    if (commit.error)
        dialogs::showerror("Error", "Program " + std::to_string(commit.program) + " could not be stored: " +
                                        *commit.error,
                           root_);
}
