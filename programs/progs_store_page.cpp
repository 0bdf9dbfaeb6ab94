// The program store's moves to and from the catalogue rows' value holders (Tk variables). Each move
// crosses to the GUI thread once: a worker never sees the page half loaded or half read.
#include "programs/progs_checks.hpp"
#include "programs/progs_store.hpp"

#include "catalogues/progs_dict.hpp"
#include "foundation/value.hpp"
#include "toolkit/bgui.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/gui_thread.hpp"

#include <iostream>
#include <stdexcept>

// Holder whose text is the current program's 1-based number, as progs_CurrentProgram reads it. A
// null pointer means no program can be current yet.
tk::HolderPtr progs_CurrentProgramUpdVar;

namespace {

// Strips only leading spaces, for log lines and dialogs. For example, "  Torque" gives "Torque". A
// label made only of spaces has no first non-space, so find returns npos and the label comes back
// unchanged.
std::string labelOf(const guiElementDict& row) {
    std::string l = row.r_labelTxt();
    std::size_t b = l.find_first_not_of(' ');
    return b == std::string::npos ? l : l.substr(b);
}

// Throws instead of handing back a null holder, so a read or write made before the catalogue has
// built its holders fails with a message rather than dereferencing null.
const tk::HolderPtr& holderOf(const guiElementDict& d) {
    if (!d.updateVar) throw std::logic_error("the program catalogue has no value holders yet");
    return d.updateVar;
}

// Reads all holders in one GUI-thread call and in catalogue order, so text i belongs to row i of
// progsdict_Dictionaries. A row without a holder throws inside that call.
std::vector<std::string> holderTexts() {
    return gui::call([] {
        std::vector<std::string> texts;
        texts.reserve(progsdict_Dictionaries.size());
        for (const auto& d : progsdict_Dictionaries) texts.push_back(holderOf(*d)->get());
        return texts;
    });
}

} // namespace

// Reads the whole page first, then hands its texts to the two-argument constructor.
progs_ProgData::progs_ProgData(int progNumber) : progs_ProgData(progNumber, holderTexts()) {}

// The holder is read on the GUI thread and saved under the current torque limit index. The
// element's changed mark is cleared only when the save succeeded on a torque row, and only when an
// element was passed at all.
int progs_ProgData::SaveValue(const guiElementDict& dictionary, bgui_GuiElement* guiElement) {
    const int row = dictionary.index.value();
    const std::string text = gui::call([&] { return holderOf(dictionary)->get(); });
    const int result = SaveText(row, text, progs_TorqueLimitInd.load());
    if (result == progs_SaveValueOk && progsdict_IsValATorque(row) && guiElement) guiElement->resetValChanged();
    return result;
}

int progs_ProgData::SaveAllValues(std::span<bgui_GuiElement* const> guiElements) {
    std::vector<int> torques;
    std::exception_ptr failure;
    int result = progs_SaveValueOk;
    // Every holder is read before the store is locked.
    try {
        // Any failure is held back so that the torque rows SaveTexts already reported still lose
        // their changed marks before the exception goes on to the caller.
        result = SaveTexts(holderTexts(), progs_TorqueLimitInd.load(), &torques);
    } catch (...) {
        failure = std::current_exception();
    }
    // Row numbers past the end of the span, and null elements, are skipped.
    std::vector<bgui_GuiElement*> marks;
    for (int row : torques)
        if (static_cast<std::size_t>(row) < guiElements.size() && guiElements[static_cast<std::size_t>(row)])
            marks.push_back(guiElements[static_cast<std::size_t>(row)]);
    // All marks are cleared in one crossing to the GUI thread, and none is made when there is
    // nothing to clear.
    if (!marks.empty())
        gui::call([&] {
            for (auto* e : marks) e->resetValChanged();
        });
    if (failure) std::rethrow_exception(failure);
    return result;
}

// Only lends raw pointers; the caller's vector keeps ownership. Index order is kept, so row
// numbers still pick the right element.
int progs_ProgData::SaveAllValues(const std::vector<std::unique_ptr<bgui_GuiElement>>& guiElements) {
    std::vector<bgui_GuiElement*> raw;
    raw.reserve(guiElements.size());
    for (const auto& e : guiElements) raw.push_back(e.get());
    return SaveAllValues(std::span<bgui_GuiElement* const>(raw));
}

void progs_ProgData::LoadAllValues() {
    try {
        // Texts are loaded off the GUI thread. Writing them, noting them as shown and any warning
        // then happen in one GUI-thread call, so the page is never seen half updated.
        const progs_LoadTexts shown = LoadTexts(progs_TorqueLimitInd.load());
        gui::call([&] {
            for (std::size_t i = 0; i < shown.texts.size(); ++i) holderOf(*progsdict_Dictionaries[i])->set(shown.texts[i]);
            NoteShown(shown);
            if (shown.badRows.empty()) return;

            // Each listed value is the text just written to the holder, that is, the default that
            // replaced the bad stored value.
            std::string text = "Program " + std::to_string(progNumber) +
                               " holds values that cannot be shown.\nThese fields show their default values "
                               "instead, which are stored when the program is next saved:";
            for (const auto& b : shown.badRows) {
                const guiElementDict& d = *progsdict_Dictionaries[static_cast<std::size_t>(b.row)];
                std::cout << "Program " << progNumber << ", row " << b.row << " (" << labelOf(d) << "): " << b.reason
                          << std::endl;
                text += "\n- " + labelOf(d) + ": " + shown.texts[static_cast<std::size_t>(b.row)];
            }
            dialogs::showwarning("Invalid Program Values", text);
        });
    } catch (const std::exception& e) {
        // A std::exception from loading or showing is only logged; the holders keep whatever they
        // held.
        std::cout << "Program " << progNumber << " could not be loaded: " << e.what() << std::endl;
    }
}

// Returns null when the holder is missing, its text is not an integer, or the number is outside
// 1..size. For example, "3" gives progs_Programs[2], and "0" gives null.
progs_ProgData* progs_CurrentProgram() {
    if (!progs_CurrentProgramUpdVar) return nullptr;
    auto n = axion::parse_int(progs_CurrentProgramUpdVar->get());
    if (!n || *n < 1 || static_cast<std::size_t>(*n) > progs_Programs.size()) return nullptr;
    return progs_Programs[static_cast<std::size_t>(*n) - 1].get();
}

// Rewrites each torque row's label through progs_LabelWithUnit from its current text and the given
// limit index. The caller maps a row index to its label holder. A row with no holder throws, and
// rows already rewritten stay changed.
void progs_UpdateTorqueLabels(const std::function<tk::HolderPtr(int row)>& labelHolderOf, int torqueLimitInd) {
    for (const auto& d : progs_TorqueLabelDicts()) {
        tk::HolderPtr h = labelHolderOf(d->index.value());
        if (!h) throw std::invalid_argument("torque row " + d->r_wdgName() + " has no label");
        h->set(progs_LabelWithUnit(h->get(), torqueLimitInd));
    }
}
