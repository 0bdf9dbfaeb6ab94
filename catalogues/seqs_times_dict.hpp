// The transition times of the sequence editor's 16 steps: seconds with one decimal, 0.3 to 10.0. The
// store and the controller hold tenths of a second: the shown value times `multiplier` (10),
// truncated toward zero.
#pragma once

#include "toolkit/gui_element_dict.hpp"

#include <vector>

// The 16 descriptors in step order: entry N - 1 is step N.
extern std::vector<guiElementDictPtr> seqsTimeDict_Dictionaries;

extern guiElementDictPtr seqsTimeDict_GenericTrTime1Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime2Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime3Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime4Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime5Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime6Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime7Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime8Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime9Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime10Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime11Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime12Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime13Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime14Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime15Dict;
extern guiElementDictPtr seqsTimeDict_GenericTrTime16Dict;

namespace seqsTimeDict_detail {
void load();  // builds the records once; later calls do nothing
struct Loader {
    Loader() { load(); }
};
} // namespace seqsTimeDict_detail

static seqsTimeDict_detail::Loader seqsTimeDict_loader_;
