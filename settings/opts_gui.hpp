// The GENERAL SETTINGS panel: one field per general setting in two columns, Save and Close under
// the right column. The settings popup builds a new panel at each opening, loads the record into it
// (LoadAll, then UpdateWidgetsEnableState) and stores it back with SaveAll when Save is pressed;
// six interlocked fields keep each other consistent through their arrow handlers while the operator
// edits. The panel keeps no settings of its own.
//
// GUI thread only. The panel's Tk commands refer to it: keep it in a stable place (a unique_ptr)
// while its widgets exist, and destroy its widgets (the popup) before or together with it.
#pragma once

#include "settings/opts.hpp"
#include "settings/opts_interlocks.hpp"
#include "toolkit/bgui.hpp"
#include "toolkit/tk/tk.hpp"

#include <memory>
#include <string>
#include <vector>

class opts_OptsGui {
public:
    // Builds the panel in `parentFrame`; every field element takes `toplevelWdg` as the window its
    // keyboard popup is placed against. Every field shows its catalogue default afterwards.
    explicit opts_OptsGui(const std::string& parentFrame, const std::string& toplevelWdg = {});
    ~opts_OptsGui();
    opts_OptsGui(const opts_OptsGui&) = delete;
    opts_OptsGui& operator=(const opts_OptsGui&) = delete;

    // Writes every field into element k + 1 of the list: option fields their position (kept when
    // the text is no option), number fields the number, the station name its text. A number field
    // whose text is no whole number its register can hold is refused with an error box naming the
    // field, and then nothing is stored: the result is false. The record form writes all elements
    // in one step, so other threads see the whole save or none of it.
    bool SaveAll(opts_OptsData::List& valuesArray);
    bool SaveAll(opts_OptsData& record);

    // Shows element k + 1 of the list in every field (a value that does not convert shows as is).
    void LoadAll(const opts_OptsData::List& valuesArray);
    void LoadAll(const opts_OptsData& record);

    // After a load: greys the fields the shown screw mode, barcode mode, remote selections and
    // passcode enable exclude, and greys and hides Time Mode and the rows the panel never offers.
    void UpdateWidgetsEnableState();

    // The interlock handlers, bound to the release of mouse button 1 on both arrows of their
    // fields. A release only counts when the arrow's step really happens (arrow enabled, pressed
    // and released over it); these methods themselves just make the step.
    void Check_GuestPwEn_OnClick(const bgui_Event& event = {});
    void Check_ScrewMode_OnClick(const bgui_Event& event);
    void Check_RemoteSeq_OnClick(const bgui_Event& event);
    void Check_RemotePrg_OnClcik(const bgui_Event& event);
    void Check_ZockBrenloOnClick(const bgui_Event& event);
    void Check_BarcodeOnClick(const bgui_Event& event);

    std::string topLevel;
    std::vector<std::unique_ptr<bgui_GuiElement>> optsWdgs;
    std::string optsFrame, leftSubFrame, rightSubFrame, btnsFrame;
    std::string btnSave, btnClose;

    std::string remPrgName, remSeqName, barCodeName, zockBrenloName, screwModeName, guestPwEnName, guestPwSetName;
    int remPrgInd = -1, remSeqInd = -1, barCodeInd = -1, zockBrenloInd = -1, screwModeInd = -1, guestPwEnInd = -1,
        guestPwSetInd = -1;

private:
    using Handler = void (opts_OptsGui::*)(const bgui_Event&);
    std::string text(int k) const;
    opts_InterlockTexts shownTexts() const;
    void bindArrows(int k, Handler handler);
    void apply(const opts_InterlockChanges& c);
    // Shows one box naming every field whose text cannot be stored (a whole number out of its
    // register, a character no byte can carry) and returns true; false when all can be.
    bool refuseBadNumbers(const std::vector<std::string>& shown) const;
    void store(const std::vector<std::string>& shown, opts_OptsData::List& valuesArray) const;

    std::vector<tk::Command> cmds_;
};
