// The sequence editor's catalogue: its captions, the sequence selector, the barcode entry and the
// three editor lists of step descriptors. Including this header brings in the three step
// catalogues, so the editor reaches every descriptor through it.
//
// These descriptors carry no register placement: a sequence travels from the sequence store. Two
// values still decide what reaches the controller: the transition selector's option positions
// (the transition codes) and the transition time's multiplier (tenths of a second).
#pragma once

#include "catalogues/seqs_prgs_dict.hpp"
#include "catalogues/seqs_trs_dict.hpp"
#include "catalogues/seqs_times_dict.hpp"
#include "toolkit/gui_element_dict.hpp"

#include <vector>

extern guiElementDictPtr seqsdict_ChooseSeqDict;     // caption "Choose Sequence"
extern guiElementDictPtr seqsdict_CurrentSeqsDict;   // selector "A".."H": position = sequence index
extern guiElementDictPtr seqsdict_BarcodeSeqDict;    // caption "Enter Barcode"
extern guiElementDictPtr seqsdict_BarcodeEntryDict;  // barcode entry, at most 16 characters

// Empty until the first seqsdict_InitModule; afterwards exactly 16 entries each, entry i being the
// descriptor (the same object, not a copy) of step i + 1.
extern std::vector<guiElementDictPtr> seqsdict_PrgDictionaries;
extern std::vector<guiElementDictPtr> seqsdict_TrDictionaries;
extern std::vector<guiElementDictPtr> seqsdict_TimeDictionaries;

// Run by the sequence editor at every opening, before it builds a field: new empty text holders for
// the selector, the barcode and the 48 step fields (so nothing typed in an earlier editor reaches a
// new one), the step labels "Prog N" and "Link  N", widths, limits and keypads, and the three
// editor lists. Creates Tk variables: GUI thread, after tk::init().
void seqsdict_InitModule();

namespace seqsdict_detail {
void load();  // builds the records once; later calls do nothing
struct Loader {
    Loader() { load(); }
};
} // namespace seqsdict_detail

static seqsdict_detail::Loader seqsdict_loader_;
