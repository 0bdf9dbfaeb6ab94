/*
 * Checks the descriptor catalogues behind the sequence editor and the axion button bar. After
 * seqsdict_InitModule, the program, transition and time step lists must each hold sixteen
 * descriptors. These are the same objects as the editor's lists, each with a fresh empty update
 * holder and fixed widget settings. The sequence selector, barcode entry and two caption-only
 * descriptors are checked as well. axion_InitModule must keep the same four button descriptors on
 * every call while replacing each one's holder with a new, separate one.
 */
#include "catalogues/axion_dict.hpp"
#include "catalogues/seqs_dict.hpp"
#include "foundation/common_gui.hpp"
#include "toolkit/keyboard_codes.hpp"
#include "support/gui_fixture.hpp"

#include <set>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

class SeqsDict : public GuiTest {};

// The editor initialises at every opening; three openings must look like one.
TEST_F(SeqsDict, EveryOpeningGivesSixteenStepsWithNewHolders) {
    // Catalogue lists and editor lists are paired by position: programs, transitions, then times.
    const std::vector<const std::vector<guiElementDictPtr>*> steps = {
        &seqsPrgsDict_Dictionaries, &seqsTrsDict_Dictionaries, &seqsTimeDict_Dictionaries};
    const std::vector<std::vector<guiElementDictPtr>*> editor = {
        &seqsdict_PrgDictionaries, &seqsdict_TrDictionaries, &seqsdict_TimeDictionaries};
    std::set<tk::HolderPtr> seen;  // keeps the old holders alive, so no address is reused
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        seqsdict_InitModule();
        for (std::size_t kind = 0; kind < 3; ++kind) {
            // ASSERT rather than EXPECT, so a short list stops the test before the loop below
            // indexes past its end.
            ASSERT_EQ(steps[kind]->size(), 16u);
            ASSERT_EQ(editor[kind]->size(), 16u);
            for (std::size_t i = 0; i < 16; ++i) {
                const auto& d = (*editor[kind])[i];
                // Pointer equality: the editor list holds the catalogue's own descriptor objects,
                // not copies of them.
                EXPECT_EQ(d, (*steps[kind])[i]);
                ASSERT_TRUE(d->updateVar);
                EXPECT_EQ(d->updateVar->get(), "");
                // insert returns false in .second when this holder pointer was already seen,
                // whether in an earlier opening or in another descriptor of this one.
                EXPECT_TRUE(seen.insert(d->updateVar).second) << "holder reused";
                // A fresh step descriptor has neither an index nor a span set.
                EXPECT_FALSE(d->index.has_value());
                EXPECT_FALSE(d->span.has_value());
            }
        }
        // The selector and the barcode entry must also get new holders at each opening, checked
        // against the same set as the step holders.
        for (const auto& d : {seqsdict_CurrentSeqsDict, seqsdict_BarcodeEntryDict}) {
            ASSERT_TRUE(d->updateVar);
            EXPECT_TRUE(seen.insert(d->updateVar).second) << "holder reused";
        }
    }
    // The named variables are the list entries, step N at N - 1.
    EXPECT_EQ(seqsdict_PrgDictionaries[0], seqsPrgsDict_GenericProg1EntryDict);
    EXPECT_EQ(seqsdict_PrgDictionaries[15], seqsPrgsDict_GenericProg16EntryDict);
    EXPECT_EQ(seqsdict_TrDictionaries[0], seqsTrsDict_GenericTr1SelectDict);
    EXPECT_EQ(seqsdict_TrDictionaries[15], seqsTrsDict_GenericTr16SelectDict);
    EXPECT_EQ(seqsdict_TimeDictionaries[0], seqsTimeDict_GenericTrTime1Dict);
    EXPECT_EQ(seqsdict_TimeDictionaries[15], seqsTimeDict_GenericTrTime16Dict);
}

TEST_F(SeqsDict, StepDescriptors) {
    seqsdict_InitModule();
    for (std::size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // Labels count from 1, so i = 0 gives "Prog 1" and i = 15 gives "Prog 16".
        const std::string n = std::to_string(i + 1);
        const auto& prg = *seqsdict_PrgDictionaries[i];
        EXPECT_EQ(prg.labelTxt, "Prog " + n);
        EXPECT_EQ(prg.wdgContent, "Int");
        EXPECT_EQ(prg.minVal, 0);
        EXPECT_EQ(prg.maxVal, 64);
        EXPECT_EQ(prg.r_default().str(), "1");
        EXPECT_EQ(prg.widthWdg, 8);
        EXPECT_EQ(prg.labelWidth, 8);
        EXPECT_EQ(prg.colSpanWdg, 2);
        EXPECT_EQ(prg.withKeyboard, keyboard_NUMPAD);

        const auto& tr = *seqsdict_TrDictionaries[i];
        // The transition label has two spaces before the number.
        EXPECT_EQ(tr.labelTxt, "Link  " + n);
        EXPECT_EQ(tr.wdgType, "SelectH");
        EXPECT_EQ(*tr.opts, (Strings{"Time", "Ok", "Auto"}));  // positions are the transition codes
        EXPECT_EQ(tr.r_default().str(), "Time");
        EXPECT_EQ(tr.widthWdg, 8);
        EXPECT_EQ(tr.labelWidth, 8);
        EXPECT_FALSE(tr.withKeyboard.has_value());
        // Each transition's option list is compared by pointer with step 1's list; equal pointers
        // would mean every step edits one shared list.
        if (i > 0) {
            EXPECT_NE(tr.opts, seqsdict_TrDictionaries[0]->opts) << "lists must not be shared";
        }

        const auto& time = *seqsdict_TimeDictionaries[i];
        // Time fields carry no label, only the numeric entry.
        EXPECT_EQ(time.withLabel, false);
        EXPECT_FALSE(time.labelTxt.has_value());
        EXPECT_EQ(time.wdgContent, "Float");
        EXPECT_EQ(time.minVal, 0.3);
        EXPECT_EQ(time.maxVal, 10.0);
        EXPECT_EQ(time.r_default().str(), "0.3");
        EXPECT_EQ(time.decVals, 1);
        EXPECT_EQ(time.multiplier, 10.0);
        EXPECT_EQ(time.widthWdg, 4);
        EXPECT_EQ(time.withKeyboard, keyboard_NUMPAD);

        // Styling that all three descriptor kinds share.
        for (const auto* d : {&prg, &tr, &time}) {
            EXPECT_EQ(d->bgLabel, brenloBlue);
            EXPECT_EQ(d->borderWidthWdg, 2);
            EXPECT_EQ(d->padYWdg, 2);
        }
    }
}

TEST_F(SeqsDict, SelectorAndBarcode) {
    seqsdict_InitModule();
    // Eight sequences, A to H, with A selected by default.
    EXPECT_EQ(*seqsdict_CurrentSeqsDict->opts, (Strings{"A", "B", "C", "D", "E", "F", "G", "H"}));
    EXPECT_EQ(seqsdict_CurrentSeqsDict->r_default().str(), "A");
    EXPECT_EQ(seqsdict_CurrentSeqsDict->widthWdg, 15);
    // The barcode is 16 bytes wide in the controller and in the configuration file.
    EXPECT_EQ(seqsdict_BarcodeEntryDict->wdgContent, "Text");
    EXPECT_EQ(seqsdict_BarcodeEntryDict->maxVal, 16);
    EXPECT_EQ(seqsdict_BarcodeEntryDict->widthWdg, 21);
    EXPECT_FALSE(seqsdict_BarcodeEntryDict->withKeyboard.has_value());
    // The two captions are label-only and have no holder to update.
    for (const auto& [d, text] : {std::pair{seqsdict_ChooseSeqDict, "Choose Sequence"},
                                  std::pair{seqsdict_BarcodeSeqDict, "Enter Barcode"}}) {
        EXPECT_EQ(d->labelTxt, text);
        EXPECT_EQ(d->onlyLabel, true);
        EXPECT_FALSE(d->updateVar);
    }
}

TEST(AxionDict, FourButtonsWithOwnEmptyHoldersAfterInitialisation) {
    const Strings captions = {"Download", "Read", "Save", "Open"};
    const guiElementDictPtr vars[] = {axiondict_BtnDownloadDict, axiondict_BtnReadDict,
                                      axiondict_BtnSaveDict, axiondict_BtnOpenTerminalDict};
    ASSERT_EQ(axiondict_Dictionaries.size(), 4u);
    // The second round shows that a repeated initialisation again replaces every holder.
    for (int round = 0; round < 2; ++round) {
        std::vector<tk::HolderPtr> before;
        // Holders are captured before the call, so the check below compares against what the
        // previous call (or static setup) left.
        for (const auto& d : axiondict_Dictionaries) before.push_back(d->updateVar);
        axiondict_InitModule();
        // Raw pointers collected here; a final size of 4 proves no two buttons share one holder.
        std::set<tk::Holder*> holders;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& d = axiondict_Dictionaries[i];
            EXPECT_EQ(d, vars[i]);
            EXPECT_EQ(d->txtWdg, captions[i]);
            EXPECT_EQ(d->wdgType, "Button");
            EXPECT_EQ(d->withLabel, false);
            ASSERT_TRUE(d->updateVar);
            EXPECT_NE(d->updateVar, before[i]);
            EXPECT_EQ(d->updateVar->get(), "");
            holders.insert(d->updateVar.get());
            EXPECT_EQ(d->widthWdg, 10);
            EXPECT_EQ(d->heightWdg, 2);
            // A button descriptor leaves every optional field unset.
            EXPECT_FALSE(d->index || d->span || d->eepByteSpan || d->defaultVal || d->opts);
        }
        EXPECT_EQ(holders.size(), 4u);
    }
}

} // namespace
