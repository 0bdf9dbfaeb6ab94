/*
 * Builds, once, the 16 float entry descriptors for each sequence step's transition time, in
 * seconds with one decimal from 0.3 to 10.0. Each descriptor is stored in its named global and, in
 * step order, in seqsTimeDict_Dictionaries, as one shared object. The multiplier links the shown
 * value to the stored one: 2.5 seconds becomes 25 tenths. A static Loader in the header calls
 * load(), and g_loaded makes every later call return at once.
 */
#include "catalogues/seqs_times_dict.hpp"

#include "foundation/common_gui.hpp"

std::vector<guiElementDictPtr> seqsTimeDict_Dictionaries;

guiElementDictPtr seqsTimeDict_GenericTrTime1Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime2Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime3Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime4Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime5Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime6Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime7Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime8Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime9Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime10Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime11Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime12Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime13Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime14Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime15Dict;
guiElementDictPtr seqsTimeDict_GenericTrTime16Dict;

namespace {
bool g_loaded = false;
} // namespace

void seqsTimeDict_detail::load() {
    if (g_loaded) return;
    g_loaded = true;
    // Array order is step order, so list index N - 1 is step N.
    guiElementDictPtr* const steps[16] = {
        &seqsTimeDict_GenericTrTime1Dict,
        &seqsTimeDict_GenericTrTime2Dict,
        &seqsTimeDict_GenericTrTime3Dict,
        &seqsTimeDict_GenericTrTime4Dict,
        &seqsTimeDict_GenericTrTime5Dict,
        &seqsTimeDict_GenericTrTime6Dict,
        &seqsTimeDict_GenericTrTime7Dict,
        &seqsTimeDict_GenericTrTime8Dict,
        &seqsTimeDict_GenericTrTime9Dict,
        &seqsTimeDict_GenericTrTime10Dict,
        &seqsTimeDict_GenericTrTime11Dict,
        &seqsTimeDict_GenericTrTime12Dict,
        &seqsTimeDict_GenericTrTime13Dict,
        &seqsTimeDict_GenericTrTime14Dict,
        &seqsTimeDict_GenericTrTime15Dict,
        &seqsTimeDict_GenericTrTime16Dict,
    };
    // Emptied first so the list holds exactly these 16 entries.
    seqsTimeDict_Dictionaries.clear();
    for (guiElementDictPtr* var : steps) {
        auto d = std::make_shared<guiElementDict>();
        d->bgLabel = brenloBlue;
        d->fgLabel = brenloWhite;
        // Width and keypad come with each initialisation.
        d->withLabel = false;
        d->padYLabel = 2;
        d->wdgType = "Entry";
        d->wdgContent = "Float";
        d->borderWidthWdg = 2;
        d->padYWdg = 2;
        d->minVal = 0.3;
        // With the multiplier, the range 0.3 to 10.0 seconds covers 3 to 100 tenths.
        d->maxVal = 10.0;
        // The default equals the minimum, so a new step starts at the shortest time, 3 tenths.
        d->defaultVal = 0.3;
        // One decimal place matches the multiplier of 10: each shown value is a whole number of
        // tenths, so 9.7 maps to 97.
        d->decVals = 1;
        d->multiplier = 10.0;  // shown seconds -> stored tenths
        *var = d;
        seqsTimeDict_Dictionaries.push_back(d);
    }
}
