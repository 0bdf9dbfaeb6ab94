/*
 * Builds, once, the 16 horizontal selector descriptors for each sequence step's transition kind,
 * with options "Time", "Ok" and "Auto" and default "Time". Each descriptor is stored in its named
 * global and, at index N - 1, in seqsTrsDict_Dictionaries. The option position is the value that
 * leaves the editor, so the order of the three strings is part of the stored format: "Ok" is 1. A
 * static Loader in the header calls load(), and g_loaded stops any rebuild.
 */
#include "catalogues/seqs_trs_dict.hpp"

#include "foundation/common_gui.hpp"

std::vector<guiElementDictPtr> seqsTrsDict_Dictionaries;

guiElementDictPtr seqsTrsDict_GenericTr1SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr2SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr3SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr4SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr5SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr6SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr7SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr8SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr9SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr10SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr11SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr12SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr13SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr14SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr15SelectDict;
guiElementDictPtr seqsTrsDict_GenericTr16SelectDict;

namespace {
bool g_loaded = false;
} // namespace

void seqsTrsDict_detail::load() {
    if (g_loaded) return;
    g_loaded = true;
    // Array order is step order, so list index N - 1 is step N.
    guiElementDictPtr* const steps[16] = {
        &seqsTrsDict_GenericTr1SelectDict,
        &seqsTrsDict_GenericTr2SelectDict,
        &seqsTrsDict_GenericTr3SelectDict,
        &seqsTrsDict_GenericTr4SelectDict,
        &seqsTrsDict_GenericTr5SelectDict,
        &seqsTrsDict_GenericTr6SelectDict,
        &seqsTrsDict_GenericTr7SelectDict,
        &seqsTrsDict_GenericTr8SelectDict,
        &seqsTrsDict_GenericTr9SelectDict,
        &seqsTrsDict_GenericTr10SelectDict,
        &seqsTrsDict_GenericTr11SelectDict,
        &seqsTrsDict_GenericTr12SelectDict,
        &seqsTrsDict_GenericTr13SelectDict,
        &seqsTrsDict_GenericTr14SelectDict,
        &seqsTrsDict_GenericTr15SelectDict,
        &seqsTrsDict_GenericTr16SelectDict,
    };
    // Emptied first so the list holds exactly these 16 entries.
    seqsTrsDict_Dictionaries.clear();
    for (guiElementDictPtr* var : steps) {
        auto d = std::make_shared<guiElementDict>();
        d->bgLabel = brenloBlue;
        d->fgLabel = brenloWhite;
        // Label and widths come with each initialisation. Each step has its own option list.
        d->withLabel = true;
        d->padYLabel = 2;
        d->wdgType = "SelectH";
        d->wdgContent = "Values";
        d->borderWidthWdg = 2;
        d->padYWdg = 2;
        // "Time" is option 0, so a new step's transition code is 0.
        d->defaultVal = "Time";
        // The order of these strings fixes the codes, and step 1's list serves as the table for
        // all steps, so the 16 lists decode alike only while they stay identical.
        d->opts = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"Time", "Ok", "Auto"});
        *var = d;
        seqsTrsDict_Dictionaries.push_back(d);
    }
}
