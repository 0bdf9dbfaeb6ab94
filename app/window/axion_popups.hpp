// The two editing windows of the main window's SETTINGS group: the general-settings window, which
// asks for the controller's passcode when the settings record has it on, commits the shown program
// before it opens and ties its torque-unit arrows to the program page; and the sequence window.
// At most one of them is open: each takes the input grab, and gives it back when it closes.
//
// Both edit the stores in memory; nothing here talks to the controller. GUI thread only. The
// windows' Tk commands refer to this object: keep it in a stable place while they exist.
#pragma once

#include "foundation/lifetime.hpp"
#include "toolkit/tk/grab.hpp"
#include "toolkit/tk/tk.hpp"

#include <memory>
#include <string>

class progs_ProgGui;
class opts_OptsGui;
class seqs_SeqsGui;

class axion_Popups {
public:
    // `root` is the main window: the parent the passcode dialog and the boxes are placed over, and
    // the position reference of the windows. `page` is the program page.
    axion_Popups(std::string root, progs_ProgGui& page);
    ~axion_Popups();
    axion_Popups(const axion_Popups&) = delete;
    axion_Popups& operator=(const axion_Popups&) = delete;

    // Command of "GENERAL\nSETTINGS". With the passcode on, a masked dialog "Passcode Lock" asks
    // for it; a wrong or cancelled answer gives the box "Incorrect passcode." and nothing else
    // happens. Then the page's fields are stored into the program they show (a field without a
    // value is named in an "Error" box, and the window still opens; a field whose text is no
    // value of its kind is reported in an "Error" box, and the window does not open), and the
    // window opens with the record loaded into a new panel.
    void axion_OpenOptsPopup();
    // Command of "SEQUENCE\nSETTINGS": the sequence editor in a new window.
    void axion_OpenSeqsPopup();
    // Destroys the open window, if any, dropping what its panel shows and did not save. Close
    // button and close request of both windows.
    void closePopup();

    // The one path of a torque-unit change, whatever its source (the unit arrows, the controller's
    // unit read when the terminal opens): the page's fields are first stored into the program they
    // show, in the unit they were typed in; then the unit becomes `unitInd` in the program store
    // and the settings record, the page is refilled, re-ruled and re-limited in it, its torque
    // labels name it, and an open settings panel's unit field shows it. The unit it already has,
    // or a code that is no unit (0 to 3), changes nothing. A field that cannot be stored is
    // named in an "Error" box; the unit still changes, as the controller's unit is a fact.
    // GUI thread only.
    void changeTorqueUnit(int unitInd);
    // For work posted to run later: false once this object has gone.
    axion::Lifetime::Token token() const { return alive_.token(); }

    // Tcl commands that run the three operations above (for buttons).
    const std::string& openOptsCommand() const { return openOptsCmd_.name(); }
    const std::string& openSeqsCommand() const { return openSeqsCmd_.name(); }
    const std::string& closeCommand() const { return closeCmd_.name(); }

    // The window opened last (kept after it closed), and the panel or editor of the open window
    // (null when none is open).
    std::string popup;
    std::unique_ptr<opts_OptsGui> axion_Opts;
    std::unique_ptr<seqs_SeqsGui> axion_Seqs;
    // The unit the unit field showed before its last step.
    std::string currMeasureUnit;

private:
    // A new modal window over the main window, withdrawn; returns the frame its content goes in.
    std::string openWindow();
    // Places the window built by openWindow, shows it and takes the input grab.
    void showWindow();
    void saveAll();
    void toggleSaveBtnColor();
    void unitArrow(int direction);

    std::string root_;
    progs_ProgGui& page_;
    tk::SavedGrab prevGrab_;
    tk::Command openOptsCmd_, openSeqsCmd_, closeCmd_;
    tk::Command saveCmd_, focusOutCmd_, unitDecCmd_, unitIncCmd_;
    axion::Lifetime alive_;
};
