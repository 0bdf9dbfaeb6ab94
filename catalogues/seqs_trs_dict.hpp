// The transition selectors of the sequence editor's 16 steps. The option position is the transition
// code that the sequence store holds and the controller receives: 0 "Time", 1 "Ok", 2 "Auto"; the
// options of step 1 serve as the code table of every step.
#pragma once

#include "toolkit/gui_element_dict.hpp"

#include <vector>

// The 16 descriptors in step order: entry N - 1 is step N.
extern std::vector<guiElementDictPtr> seqsTrsDict_Dictionaries;

extern guiElementDictPtr seqsTrsDict_GenericTr1SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr2SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr3SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr4SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr5SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr6SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr7SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr8SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr9SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr10SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr11SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr12SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr13SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr14SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr15SelectDict;
extern guiElementDictPtr seqsTrsDict_GenericTr16SelectDict;

namespace seqsTrsDict_detail {
void load();  // builds the records once; later calls do nothing
struct Loader {
    Loader() { load(); }
};
} // namespace seqsTrsDict_detail

static seqsTrsDict_detail::Loader seqsTrsDict_loader_;
