// The program entries of the sequence editor's 16 steps: the number of the program a step runs,
// 1 to 64, or 0 for a step that runs none. seqsdict_InitModule gives them their labels, limits and
// holders.
#pragma once

#include "toolkit/gui_element_dict.hpp"

#include <vector>

// The 16 descriptors in step order: entry N - 1 is step N.
extern std::vector<guiElementDictPtr> seqsPrgsDict_Dictionaries;

extern guiElementDictPtr seqsPrgsDict_GenericProg1EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg2EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg3EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg4EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg5EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg6EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg7EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg8EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg9EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg10EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg11EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg12EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg13EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg14EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg15EntryDict;
extern guiElementDictPtr seqsPrgsDict_GenericProg16EntryDict;

namespace seqsPrgsDict_detail {
void load();  // builds the records once; later calls do nothing
struct Loader {
    Loader() { load(); }
};
} // namespace seqsPrgsDict_detail

static seqsPrgsDict_detail::Loader seqsPrgsDict_loader_;
