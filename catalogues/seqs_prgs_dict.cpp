/*
 * Builds, once, the 16 integer entry descriptors for the program each sequence step runs. Each
 * descriptor is stored in its named global and, in step order, in seqsPrgsDict_Dictionaries. Both
 * hold the same shared object, so a setting made through one is seen through the other. The
 * header's static Loader calls load() from each including translation unit, and g_loaded keeps the
 * records from being rebuilt and the list from growing past 16.
 */
#include "catalogues/seqs_prgs_dict.hpp"

#include "foundation/common_gui.hpp"

std::vector<guiElementDictPtr> seqsPrgsDict_Dictionaries;

guiElementDictPtr seqsPrgsDict_GenericProg1EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg2EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg3EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg4EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg5EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg6EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg7EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg8EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg9EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg10EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg11EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg12EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg13EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg14EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg15EntryDict;
guiElementDictPtr seqsPrgsDict_GenericProg16EntryDict;

namespace {
// Each catalogue file has its own flag, so the three catalogues load independently of one another.
bool g_loaded = false;
} // namespace

void seqsPrgsDict_detail::load() {
    if (g_loaded) return;
    g_loaded = true;
    // Addresses of the named globals in step order: writing through them fills the globals and the
    // list in one loop, and this array's order is what makes list index N - 1 step N.
    guiElementDictPtr* const steps[16] = {
        &seqsPrgsDict_GenericProg1EntryDict,
        &seqsPrgsDict_GenericProg2EntryDict,
        &seqsPrgsDict_GenericProg3EntryDict,
        &seqsPrgsDict_GenericProg4EntryDict,
        &seqsPrgsDict_GenericProg5EntryDict,
        &seqsPrgsDict_GenericProg6EntryDict,
        &seqsPrgsDict_GenericProg7EntryDict,
        &seqsPrgsDict_GenericProg8EntryDict,
        &seqsPrgsDict_GenericProg9EntryDict,
        &seqsPrgsDict_GenericProg10EntryDict,
        &seqsPrgsDict_GenericProg11EntryDict,
        &seqsPrgsDict_GenericProg12EntryDict,
        &seqsPrgsDict_GenericProg13EntryDict,
        &seqsPrgsDict_GenericProg14EntryDict,
        &seqsPrgsDict_GenericProg15EntryDict,
        &seqsPrgsDict_GenericProg16EntryDict,
    };
    // Emptied first so the list ends with exactly these 16 entries.
    seqsPrgsDict_Dictionaries.clear();
    for (guiElementDictPtr* var : steps) {
        auto d = std::make_shared<guiElementDict>();
        d->bgLabel = brenloBlue;
        d->fgLabel = brenloWhite;
        // Label, limits, widths and keypad come with each initialisation.
        d->withLabel = true;
        d->padYLabel = 2;
        d->wdgType = "Entry";
        d->wdgContent = "Int";
        d->borderWidthWdg = 2;
        d->padYWdg = 2;
        // A new step starts at program 1.
        d->defaultVal = 1;
        *var = d;
        // The same object that was just stored in the named global.
        seqsPrgsDict_Dictionaries.push_back(d);
    }
}
