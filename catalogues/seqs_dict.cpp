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

bool g_loaded = false;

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

tk::HolderPtr newHolder() { return tk::Holder::create(tk::Holder::Kind::Text); }

} // namespace

void seqsdict_detail::load() {
    if (g_loaded) return;
    g_loaded = true;
    seqsPrgsDict_detail::load();
    seqsTrsDict_detail::load();
    seqsTimeDict_detail::load();

    seqsdict_PrgDictionaries.clear();
    seqsdict_TrDictionaries.clear();
    seqsdict_TimeDictionaries.clear();

    seqsdict_ChooseSeqDict = caption("Choose Sequence");
    seqsdict_CurrentSeqsDict = field("SelectH", "Values", 15, "A");
    seqsdict_CurrentSeqsDict->opts = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H"});
    seqsdict_BarcodeSeqDict = caption("Enter Barcode");
    // A sequence's barcode is 16 bytes wide in the controller and in the configuration file.
    seqsdict_BarcodeEntryDict = field("Entry", "Text", 21, "");
    seqsdict_BarcodeEntryDict->maxVal = 16;
}

void seqsdict_InitModule() {
    seqsdict_CurrentSeqsDict->updateVar = newHolder();
    seqsdict_BarcodeEntryDict->updateVar = newHolder();

    // Emptied and filled again, so each list holds the 16 step descriptors however often the
    // editor is opened.
    seqsdict_PrgDictionaries.clear();
    seqsdict_TrDictionaries.clear();
    seqsdict_TimeDictionaries.clear();
    for (std::size_t i = 0; i < 16; ++i) {
        const std::string n = std::to_string(i + 1);

        const auto& prg = seqsPrgsDict_Dictionaries.at(i);
        prg->minVal = 0;
        prg->maxVal = 64;
        prg->widthWdg = 8;
        prg->labelWidth = 8;
        seqsdict_PrgDictionaries.push_back(prg);
        prg->updateVar = newHolder();
        prg->labelTxt = "Prog " + n;
        prg->withKeyboard = keyboard_NUMPAD;
        prg->colSpanWdg = 2;

        const auto& tr = seqsTrsDict_Dictionaries.at(i);
        tr->widthWdg = 8;
        tr->labelWidth = 8;
        seqsdict_TrDictionaries.push_back(tr);
        tr->updateVar = newHolder();
        tr->labelTxt = "Link  " + n;

        const auto& time = seqsTimeDict_Dictionaries.at(i);
        seqsdict_TimeDictionaries.push_back(time);
        time->widthWdg = 4;
        time->updateVar = newHolder();
        time->withKeyboard = keyboard_NUMPAD;
    }
}
