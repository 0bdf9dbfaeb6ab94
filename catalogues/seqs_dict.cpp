/*
 * Builds, once per process, the sequence editor's fixed descriptors: two captions, an eight-option
 * sequence selector and a barcode entry. It first builds the three per-step catalogues it relies
 * on. Static Loader objects call load() from every translation unit that includes the header, and
 * the g_loaded flag turns every call after the first into a no-op. The three editor lists are only
 * emptied here, not filled.
 */
#include "catalogues/seqs_dict.hpp"

#include "foundation/common_gui.hpp"
#include "toolkit/keyboard_codes.hpp"

#include <string>
#include <utility>

guiElementDictPtr seqsdict_ChooseSeqDict;
guiElementDictPtr seqsdict_CurrentSeqsDict;
guiElementDictPtr seqsdict_BarcodeSeqDict;
guiElementDictPtr seqsdict_BarcodeEntryDict;

std::vector<guiElementDictPtr> seqsdict_PrgDictionaries;
std::vector<guiElementDictPtr> seqsdict_TrDictionaries;
std::vector<guiElementDictPtr> seqsdict_TimeDictionaries;

namespace {

// Set before anything is built, so repeated calls from each including translation unit return at
// once.
bool g_loaded = false;

// Descriptor for a plain text caption: both label flags are on, no widget type is set, and
// vertical label padding is zero.
guiElementDictPtr caption(const char* text) {
    auto d = std::make_shared<guiElementDict>();
    d->bgLabel = brenloBlue;
    d->fgLabel = brenloWhite;
    d->labelTxt = text;
    d->withLabel = true;
    d->onlyLabel = true;
    d->padYLabel = 0;
    return d;
}

// Descriptor for an unlabelled widget of the given type and content kind; def is moved into
// defaultVal.
guiElementDictPtr field(const char* type, const char* content, int width, axion::Value def) {
    auto d = std::make_shared<guiElementDict>();
    d->bgLabel = brenloBlue;
    d->fgLabel = brenloWhite;
    d->withLabel = false;
    d->btnsBg = brenloBlue;
    d->wdgType = type;
    d->wdgContent = content;
    d->widthWdg = width;
    d->defaultVal = std::move(def);
    return d;
}

} // namespace

void seqsdict_detail::load() {
    if (g_loaded) return;
    g_loaded = true;
    // Called explicitly so the step descriptors exist whatever order static initialisation takes
    // across files; their own flags make these calls cheap when their Loaders already ran.
    seqsPrgsDict_detail::load();
    seqsTrsDict_detail::load();
    seqsTimeDict_detail::load();

    seqsdict_PrgDictionaries.clear();
    seqsdict_TrDictionaries.clear();
    seqsdict_TimeDictionaries.clear();

    seqsdict_ChooseSeqDict = caption("Choose Sequence");
    // The option position is the sequence index, so the default "A" is 0 and "H" is 7.
    seqsdict_CurrentSeqsDict = field("SelectH", "Values", 15, "A");
    seqsdict_CurrentSeqsDict->opts = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H"});
    seqsdict_BarcodeSeqDict = caption("Enter Barcode");
    // A sequence's barcode is 16 bytes wide in the controller and in the configuration file.
    seqsdict_BarcodeEntryDict = field("Entry", "Text", 21, "");
    // Here maxVal acts as a length limit; the entry's width of 21 is wider than the 16 characters
    // it accepts.
    seqsdict_BarcodeEntryDict->maxVal = 16;
}
