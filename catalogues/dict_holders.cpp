// The catalogues' value holders: what each catalogue gets once Tk runs. Everything else in the
// catalogues (rows, options, limits, positions) is built when the program loads, without Tk.
#include "catalogues/axion_dict.hpp"
#include "catalogues/opts_dict.hpp"
#include "catalogues/progs_dict.hpp"
#include "catalogues/seqs_dict.hpp"
#include "toolkit/keyboard_codes.hpp"
#include "toolkit/tk/holder.hpp"

#include <string>

namespace {
tk::HolderPtr newHolder() { return tk::Holder::create(tk::Holder::Kind::Text); }
} // namespace

void progsdict_InitModule() {
    // These three get an empty text holder, while the loop below seeds each holder with its
    // descriptor's default text.
    for (const auto& d : {progsdict_ScrewdriverModelDict, progsdict_ScrewdriverSerialDict,
                          progsdict_ControllerVersionDict})
        d->updateVar = tk::Holder::create(tk::Holder::Kind::Text);

    for (const auto& d : progsdict_Dictionaries) {
        // The text a field shows for the default: 300, 0.5, 20.0 or the text itself.
        d->updateVar = tk::Holder::create(tk::Holder::Kind::Text, d->r_default().str());
        const std::string content = d->r_wdgContent();
        // The content type picks the keyboard: "Values" rows choose from a list, so typing is
        // disabled; "Text" rows get QWERTY; anything else, such as "Int", gets the numeric pad.
        if (content == "Values")
            d->withKeyboard = keyboard_DISABLED;
        else if (content == "Text")
            d->withKeyboard = keyboard_QWERTY;
        else
            d->withKeyboard = keyboard_NUMPAD;
        // Horizontal selectors are drawn 22 wide and every other widget kind 26.
        d->widthWdg = d->r_wdgType() == "SelectH" ? 22 : 26;
        d->labelWidth = 25;
    }
}

// The same keyboard rule as the program catalogue, but widthWdg is left alone here. A width a
// settings row set at load, such as the station name's 20, survives this call.
void optsdict_InitModule() {
    for (const auto& d : optsdict_Dictionaries) {
        d->updateVar = tk::Holder::create(tk::Holder::Kind::Text, d->r_default().str());
        d->labelWidth = 20;
        const std::string content = d->r_wdgContent();
        if (content == "Values")
            d->withKeyboard = keyboard_DISABLED;
        else if (content == "Text")
            d->withKeyboard = keyboard_QWERTY;
        else
            d->withKeyboard = keyboard_NUMPAD;
    }
}

void seqsdict_InitModule() {
    seqsdict_CurrentSeqsDict->updateVar = newHolder();
    seqsdict_BarcodeEntryDict->updateVar = newHolder();

    // Emptied and filled again, so each list holds the 16 step descriptors however often the
    // editor is opened.
    seqsdict_PrgDictionaries.clear();
    seqsdict_TrDictionaries.clear();
    seqsdict_TimeDictionaries.clear();
    // at() throws std::out_of_range if any of the three step catalogues holds fewer than 16
    // descriptors.
    for (std::size_t i = 0; i < 16; ++i) {
        const std::string n = std::to_string(i + 1);

        const auto& prg = seqsPrgsDict_Dictionaries.at(i);
        // Program numbers are limited to 0 through 64.
        prg->minVal = 0;
        prg->maxVal = 64;
        prg->widthWdg = 8;
        prg->labelWidth = 8;
        seqsdict_PrgDictionaries.push_back(prg);
        // Each call gives the step descriptors fresh empty holders, replacing the ones an earlier
        // call created.
        prg->updateVar = newHolder();
        prg->labelTxt = "Prog " + n;
        prg->withKeyboard = keyboard_NUMPAD;
        prg->colSpanWdg = 2;

        const auto& tr = seqsTrsDict_Dictionaries.at(i);
        tr->widthWdg = 8;
        tr->labelWidth = 8;
        seqsdict_TrDictionaries.push_back(tr);
        tr->updateVar = newHolder();
        // Labels run from 1, so i = 0 gives "Link  1".
        tr->labelTxt = "Link  " + n;

        const auto& time = seqsTimeDict_Dictionaries.at(i);
        seqsdict_TimeDictionaries.push_back(time);
        time->widthWdg = 4;
        time->updateVar = newHolder();
        time->withKeyboard = keyboard_NUMPAD;
    }
}

// Each call replaces the buttons' holders with new empty ones.
void axiondict_InitModule() {
    for (const auto& d : axiondict_Dictionaries) {
        d->updateVar = tk::Holder::create(tk::Holder::Kind::Text);
        d->widthWdg = 10;
        d->heightWdg = 2;
    }
}
