/*
 * Thin wrappers that connect the window code to the program store, the settings record
 * `opts_Options` and the panels. Committing the page saves the program the page reports as shown,
 * through `progs_Program(n).SaveAllValues` over the page's parameter widgets, and turns the
 * outcome into an `axion_CommitResult`. A unit change writes the global unit index first, then
 * reloads the page and reapplies its rules and limits.
 */
#include "app/window/axion_store_calls.hpp"

#include "catalogues/opts_dict.hpp"
#include "catalogues/progs_dict.hpp"
#include "foundation/value.hpp"
#include "programs/progs_gui.hpp"
#include "programs/progs_store.hpp"
#include "sequences/seqs_gui.hpp"
#include "settings/opts.hpp"
#include "settings/opts_gui.hpp"

// --- program page ------------------------------------------------------------------------------

std::unique_ptr<progs_ProgGui> axion_BuildProgramPage(const std::string& frame, const std::string& toplevel) {
    auto page = std::make_unique<progs_ProgGui>(frame, toplevel);
    // The limits are applied as soon as the page exists, so it never shows fields without them.
    page->setPrgLimits();
    return page;
}

axion_CommitResult axion_CommitShownProgram(progs_ProgGui& page) {
    // The program the fields show, which the page keeps apart from a number typed over the
    // selector and not confirmed: the fields are that program's.
    axion_CommitResult r;
    r.program = page.shownProgram();
    int result = progs_SaveValueOk;
    try {
        result = progs_Program(r.program).SaveAllValues(page.progsParamsWdg);
    } catch (const axion::ValueError& e) {
        r.error = e.what();
        return r;
    }
    // Any result other than OK is used as an index into the catalogue rows; `at` throws if it is
    // not a valid row index.
    if (result != progs_SaveValueOk)
        r.emptyRowLabel = progsdict_Dictionaries.at(static_cast<std::size_t>(result))->r_labelTxt();
    return r;
}

void axion_ReloadShownProgram(progs_ProgGui& page) { progs_Program(page.shownProgram()).LoadAllValues(); }

void axion_ApplyTorqueUnit(progs_ProgGui& page, int unitInd) {
    // The global index is written before the reload and the limit steps, which all come after it.
    progs_TorqueLimitInd = unitInd;
    axion_ReloadShownProgram(page);
    opts_Options.set(opts_ELEM_UNITSEL, axion::Value(unitInd));
    page.manageWdgWithOnOff();
    page.manageWdgWithTAControl();
    page.manageWdgWithMode();
    page.setPrgLimits();
    page.checkAllProgramsValuesWithLimits();
    page.updateTorqueLabelsWithUnit();
}

// --- settings ----------------------------------------------------------------------------------

bool axion_PasscodeEnabled() { return opts_Options.get(opts_ELEM_GUESTPWEN) == axion::Value(1); }

bool axion_PasscodeMatches(std::string_view typed) {
    // Text that is not a whole number, such as "12a", parses to nothing and so matches no
    // passcode.
    const std::optional<std::int64_t> n = axion::parse_int(typed);
    // A number never equals a text, so a passcode element that holds text matches nothing.
    return n && axion::Value(static_cast<long long>(*n)) == opts_Options.get(opts_ELEM_GUESTPWSET);
}

std::unique_ptr<opts_OptsGui> axion_BuildOptsPanel(const std::string& frame, const std::string& toplevel) {
    auto panel = std::make_unique<opts_OptsGui>(frame, toplevel);
    // The enable rules run after `LoadAll`, so they act on the values just loaded.
    panel->LoadAll(opts_Options);
    panel->UpdateWidgetsEnableState();
    return panel;
}

bool axion_SaveOptsPanel(opts_OptsGui& panel) { return panel.SaveAll(opts_Options); }

bgui_GuiElement& axion_UnitField(opts_OptsGui& panel) {
    // The unit element's catalogue index picks the widget: an empty index throws
    // `bad_optional_access`, and an index past the widgets throws `out_of_range`.
    return *panel.optsWdgs.at(static_cast<std::size_t>(optsdict_UnnitSelDict->index.value()));
}

std::string axion_OptsSaveButton(const opts_OptsGui& panel) { return panel.btnSave; }
std::string axion_OptsCloseButton(const opts_OptsGui& panel) { return panel.btnClose; }

// --- sequences ---------------------------------------------------------------------------------

std::unique_ptr<seqs_SeqsGui> axion_BuildSeqsEditor(const std::string& frame, const std::string& toplevel) {
    return std::make_unique<seqs_SeqsGui>(frame, toplevel);
}

std::string axion_SeqsCloseButton(const seqs_SeqsGui& editor) { return editor.btnClose; }
