/*
 * Drives the sequence editor through Tk the way a user would and checks what it shows and what it
 * writes to the shared seqs_Sequences store. The fixture builds a toplevel with a frame,
 * constructs seqs_SeqsGui inside it, and clears every stored sequence before and after each test,
 * so each test starts from the defaults. Tests set cell variables directly or click widgets
 * through the GuiTest helpers, then read widget state, relief and texts, the message boxes
 * recorded in boxes, and the store. The store is expected to change only through a save (btnSave,
 * saveLast, or a letter arrow that saves before it steps). Only the grab tests call makeModal,
 * after open.
 */
#include "sequences/seqs_gui.hpp"

#include "catalogues/seqs_dict.hpp"
#include "foundation/common_gui.hpp"
#include "support/gui_fixture.hpp"

#include <memory>

namespace {

// The sequences window as the main window opens it: a modal toplevel holding the editor.
class SeqEditor : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The store is cleared before open because the editor shows whatever the store holds when
        // it is built, not fixed defaults.
        for (auto& s : seqs_Sequences) s.assign(seqs_SequenceValues{});
        open();
    }
    void TearDown() override {
        // The editor is released before the base fixture's teardown, so it no longer exists when
        // GuiTest::TearDown runs.
        ed.reset();
        GuiTest::TearDown();
        // Cleared again so nothing a test saved is left for the next test.
        for (auto& s : seqs_Sequences) s.assign(seqs_SequenceValues{});
    }

    // Can be called again mid-test to rebuild the editor from the current store. The old editor is
    // dropped and the old toplevel destroyed first, because the new one reuses the same path. win
    // is empty only on the first call, from SetUp.
    void open() {
        ed.reset();
        if (!win.empty() && tk::exists(win)) tk::call({"destroy", win});
        win = tk::child_path(".", "seqwin");
        tk::call({"toplevel", win});
        std::string frame = tk::child_path(win, "f");
        tk::call({"frame", frame, "-bg", brenloCommonBg});
        tk::call({"grid", frame, "-column", 0, "-row", 0});
        ed = std::make_unique<seqs_SeqsGui>(frame, ".");
        // Lets Tk finish creating and laying out the widgets before any test queries them.
        tk::update();
    }
    // The window holds the grab as the main window's modal popup does. Only the tests about the
    // grab take it: under a grab Tk drops every other synthetic <Enter>, which clicks rely on.
    void makeModal() {
        tk::call({"grab", "set", win});
        ASSERT_EQ(grab(), win);
    }

    // Steps are 1-based here while seqsGuiElements is 0-based; at() throws for a step outside
    // 1..16.
    seqs_SeqsElementGui& cell(int step) { return *ed->seqsGuiElements.at(static_cast<std::size_t>(step - 1)); }
    // The shared variable holding the letter of the sequence the editor currently shows.
    std::string letter() { return seqs_CurrSeqsUpdVar->get(); }
    std::string state(const std::string& w) { return tk::call({w, "cget", "-state"}); }
    std::string relief(const std::string& w) { return tk::call({w, "cget", "-relief"}); }
    std::string grab() { return tk::call({"grab", "current"}); }

    // Button 1 pressed on `w`, released after the pointer left it.
    void pressAndSlideOff(const std::string& w) {
        // The synthetic Enter comes first because button presses rely on it.
        tk::call({"event", "generate", w, "<Enter>"});
        tk::call({"event", "generate", w, "<ButtonPress-1>", "-x", 2, "-y", 2});
        tk::call({"event", "generate", w, "<Leave>"});
        // Released at 200,200, away from the widget, so Tk does not invoke the button.
        release(w, 200, 200);
        gui::pump();
    }
    // Button 3 pressed and released on the widget; the editor's buttons are expected to ignore it.
    void otherButtonClick(const std::string& w) {
        tk::call({"event", "generate", w, "<Enter>"});
        tk::call({"event", "generate", w, "<ButtonPress-3>", "-x", 2, "-y", 2});
        release(w, 2, 2, 3);
        gui::pump();
    }

    // A step in use shows its widgets normal with raised relief; a step out of use shows them
    // disabled with solid relief. The time widget is left out because its state also depends on
    // the transition.
    void expectInUseLook(int step, bool inUse) {
        auto& c = cell(step);
        const char* st = inUse ? "normal" : "disabled";
        const char* rel = inUse ? "raised" : "solid";
        EXPECT_EQ(c.enable, inUse) << "step " << step;
        EXPECT_EQ(state(c.prgWdg->widget), st) << "step " << step;
        EXPECT_EQ(relief(c.prgWdg->widget), rel) << "step " << step;
        EXPECT_EQ(relief(c.prgWdg->Label), rel) << "step " << step;
        EXPECT_EQ(state(c.prgWdg->btnKeyboard), st) << "step " << step;
        EXPECT_EQ(state(c.trWdg->widget), st) << "step " << step;
        EXPECT_EQ(relief(c.trWdg->Label), rel) << "step " << step;
        EXPECT_EQ(state(c.trWdg->btnDec), st) << "step " << step;
        EXPECT_EQ(state(c.trWdg->btnInc), st) << "step " << step;
    }
    void expectTexts(int step, const char* program, const char* transition, const char* time) {
        auto t = cell(step).texts();
        EXPECT_EQ(t.program, program) << "step " << step;
        EXPECT_EQ(t.transition, transition) << "step " << step;
        EXPECT_EQ(t.time, time) << "step " << step;
    }

    std::string win;
    std::unique_ptr<seqs_SeqsGui> ed;
};

} // namespace

// Step 1 starts in use with program 1 and the other fifteen out of use with 0. Every step shows
// "Time" and 0.3, which is the stored 3 tenths.
TEST_F(SeqEditor, OpensOnAWithTheDefaultCellsAndLeavesTheStoreAlone) {
    EXPECT_EQ(letter(), "A");
    EXPECT_EQ(ed->barcodeEntry->updateVar->get(), "");
    EXPECT_EQ(tk::call({ed->seqsFrame, "cget", "-text"}), "SEQUENCE SETTINGS");
    ASSERT_EQ(ed->seqsGuiElements.size(), 16u);
    expectTexts(1, "1", "Time", "0.3");
    expectInUseLook(1, true);
    EXPECT_EQ(state(cell(1).timeWdg->widget), "normal");
    EXPECT_EQ(state(cell(1).timeWdg->btnKeyboard), "normal");
    for (int s = 2; s <= 16; ++s) {
        expectTexts(s, "0", "Time", "0.3");
        expectInUseLook(s, false);
        EXPECT_EQ(state(cell(s).timeWdg->widget), "disabled");
    }
    EXPECT_EQ(tk::call({cell(1).prgWdg->Label, "cget", "-text"}), "Prog 1");
    EXPECT_EQ(tk::call({cell(16).trWdg->Label, "cget", "-text"}), "Link  16");
    // Steps 9 to 16 form the right column, step 9 level with step 1.
    auto place = [](const std::string& w) {
        auto info = tk::eval({"grid", "info", tk::call({"winfo", "parent", w})}).list();
        std::string out;
        for (std::size_t i = 0; i + 1 < info.size(); i += 2)
            if (info[i] == "-row" || info[i] == "-column") out += info[i] + " " + info[i + 1] + " ";
        return out;
    };
    EXPECT_EQ(place(cell(9).frame), "-column 0 -row 0 ");
    EXPECT_EQ(place(cell(1).frame), "-column 0 -row 0 ");
    // Step 16 is the eighth step in the right column, and each step takes two grid rows, so 7 × 2
    // gives row 14.
    EXPECT_EQ(place(cell(16).frame), "-column 0 -row 14 ");
    // Steps 1 and 9 are both at row 0, column 0, so the grandparents must differ to show that the
    // steps sit in two separate columns.
    EXPECT_NE(tk::call({"winfo", "parent", tk::call({"winfo", "parent", cell(9).frame})}),
              tk::call({"winfo", "parent", tk::call({"winfo", "parent", cell(1).frame})}));
    EXPECT_EQ(tk::call({ed->btnSave, "cget", "-bg"}), brenloBlue);
    for (const auto& s : seqs_Sequences) EXPECT_EQ(s.values(), seqs_SequenceValues{});
    EXPECT_TRUE(caught().empty());
}

// Stored values are shown without being checked. Program 70 is beyond 64, link code 7 shows as
// "Time", and the tenths 100, 0, 255 and 25 show as 10.0, 0.0, 25.5 and 2.5.
TEST_F(SeqEditor, ShowsStoredValuesAsTheyAreAndOpeningChangesNone) {
    seqs_SequenceValues a;
    // Sixteen bytes: the barcode "AB\0\0CD" followed by NUL padding.
    a.seqBarCode = std::string("AB\0\0CD\0\0\0\0\0\0\0\0\0\0", 16);   // as a download leaves it
    a.enable = {true, true, true, true, true};
    a.prgSeqs = {70, 2, 3, 4, 5};
    a.prgSeqsLinks = {1, 7, 2, 0, 0};   // 7 comes from a controller
    a.prgSeqsLinkTime = {100, 0, 255, 25, 3};
    seqs_Sequences[0].assign(a);
    open();
    EXPECT_TRUE(caught().empty());
    expectTexts(1, "70", "Ok", "10.0");
    expectTexts(2, "2", "Time", "0.0");
    expectTexts(3, "3", "Auto", "25.5");
    expectTexts(4, "4", "Time", "2.5");
    EXPECT_EQ(state(cell(1).timeWdg->widget), "disabled");   // "Ok" greys the time
    EXPECT_EQ(state(cell(2).timeWdg->widget), "normal");
    // Shown without the NULs that pad it; those inside are the barcode's own.
    EXPECT_EQ(ed->barcodeEntry->updateVar->get(), std::string("AB\0\0CD", 6));
    // Opening must not write the shown (trimmed or relabelled) values back into the store.
    EXPECT_EQ(seqs_Sequences[0].values(), a);

    // The barcode with its NULs is saved back unchanged once every step can be stored.
    cell(1).prgWdg->updateVar->set("7");
    click(ed->btnSave);
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->text, "Invalid Time (0.3 to 10.0 s) at step 2.\nSequence A not saved.");
    EXPECT_EQ(seqs_Sequences[0].values(), a);
    // Every step still showing 0.0 or 25.5 is put back to 0.3 so that the whole sequence can be
    // stored.
    for (int s = 2; s <= 16; ++s)
        if (cell(s).texts().time == "0.0" || cell(s).texts().time == "25.5") cell(s).timeWdg->updateVar->set("0.3");
    ASSERT_TRUE(ed->saveLast());
    EXPECT_EQ(seqs_Sequences[0].seqBarCode(), a.seqBarCode);
    EXPECT_EQ(seqs_Sequences[0].prgSeqs(0), 7);

    // A barcode of NULs alone (none, as a download leaves it) shows empty and stays as stored;
    // one typed in over it is stored as typed.
    seqs_SequenceValues b = seqs_Sequences[1].values();
    b.seqBarCode = std::string(16, '\0');
    seqs_Sequences[1].assign(b);
    // Selects the second option (B) through the selector's variable, and loadNewSeq then shows it.
    ed->chooseSeqSel->updateVar->set(ed->chooseSeqSel->opts->at(1));
    ed->loadNewSeq();
    EXPECT_EQ(ed->barcodeEntry->updateVar->get(), "");
    ASSERT_TRUE(ed->saveLast());
    // Saving an empty-looking barcode keeps the sixteen NULs rather than storing "".
    EXPECT_EQ(seqs_Sequences[1].seqBarCode(), b.seqBarCode);
    ed->barcodeEntry->updateVar->set("XY");
    ASSERT_TRUE(ed->saveLast());
    // A typed barcode is stored as typed, without NUL padding.
    EXPECT_EQ(seqs_Sequences[1].seqBarCode(), "XY");
}

// Double-clicks on a program cell keep the steps in use as one unbroken run starting at step 1.
TEST_F(SeqEditor, DoubleClicksKeepTheStepsInUseARunFromStepOne) {
    doubleClick(cell(1).prgWdg->widget);   // step 1 never changes
    expectInUseLook(1, true);
    expectTexts(1, "1", "Time", "0.3");

    doubleClick(cell(3).prgWdg->widget);   // step 2 is out of use: nothing
    for (int s = 2; s <= 16; ++s) expectInUseLook(s, false);

    // Step 2 is disabled, yet the double-click still reaches it and extends the run.
    doubleClick(cell(2).prgWdg->widget);   // next after the run, reached while disabled
    expectInUseLook(2, true);
    expectTexts(2, "1", "Time", "0.3");
    EXPECT_EQ(state(cell(2).timeWdg->widget), "normal");
    for (int s = 3; s <= 16; ++s) expectInUseLook(s, false);

    doubleClick(cell(3).prgWdg->widget);
    doubleClick(cell(4).prgWdg->widget);
    // Step 3 gets non-default values so that taking it out of use can be seen to reset them.
    cell(3).prgWdg->updateVar->set("9");
    cell(3).timeWdg->updateVar->set("4.5");
    for (int s = 1; s <= 4; ++s) EXPECT_TRUE(cell(s).enable) << s;

    // Step 3 is in use, so it and every later step (here step 4) leave use and go back to program
    // 0, "Time", 0.3.
    doubleClick(cell(3).prgWdg->widget);   // in use: it and every step after it
    expectInUseLook(1, true);
    expectInUseLook(2, true);
    for (int s = 3; s <= 16; ++s) {
        expectInUseLook(s, false);
        expectTexts(s, "0", "Time", "0.3");
    }
    // Back into use it starts over with program 1 and 0.3, keeping its transition; "Ok"
    // keeps the time greyed.
    cell(3).trWdg->updateVar->set("Ok");
    doubleClick(cell(3).prgWdg->widget);
    expectInUseLook(3, true);
    expectTexts(3, "1", "Ok", "0.3");
    EXPECT_EQ(state(cell(3).timeWdg->widget), "disabled");
    EXPECT_EQ(state(cell(3).timeWdg->btnKeyboard), "disabled");
    // The store is not touched until a save.
    EXPECT_EQ(seqs_Sequences[0].values(), seqs_SequenceValues{});
    EXPECT_TRUE(caught().empty());
}

// The plus arrow saves A (12 at step 3 and the barcode) before showing B. B's 33 was written
// straight into the store, so B shows it and its barcode shows empty.
TEST_F(SeqEditor, PlusSavesTheShownSequenceAndShowsTheNextMinusComesBack) {
    cell(3).prgWdg->updateVar->set("12");
    ed->barcodeEntry->updateVar->set("BC-A");
    seqs_Sequences[1].setPrgSeqs(0, 33);
    click(ed->chooseSeqSel->btnInc);
    EXPECT_EQ(letter(), "B");
    EXPECT_EQ(seqs_Sequences[0].prgSeqs(2), 12);
    EXPECT_EQ(seqs_Sequences[0].seqBarCode(), "BC-A");
    expectTexts(1, "33", "Time", "0.3");
    expectTexts(3, "0", "Time", "0.3");
    EXPECT_EQ(ed->barcodeEntry->updateVar->get(), "");

    // Minus saves B first; its step 1 still shows 33, so the store keeps 33.
    click(ed->chooseSeqSel->btnDec);
    EXPECT_EQ(letter(), "A");
    expectTexts(3, "12", "Time", "0.3");
    EXPECT_EQ(ed->barcodeEntry->updateVar->get(), "BC-A");
    EXPECT_EQ(seqs_Sequences[1].prgSeqs(0), 33);
    EXPECT_TRUE(caught().empty());
}

// Stepping the letter always saves the shown cells first, so the letter and the cells can never
// point at different sequences.
TEST_F(SeqEditor, TheLetterAndTheCellsNeverPartWithoutAStep) {
    cell(1).prgWdg->updateVar->set("5");
    // Another mouse button, or button 1 released away from the arrow: no step, no save.
    otherButtonClick(ed->chooseSeqSel->btnInc);
    pressAndSlideOff(ed->chooseSeqSel->btnInc);
    EXPECT_EQ(letter(), "A");
    expectTexts(1, "5", "Time", "0.3");
    // Step 1 is still 1 in the store, so neither gesture triggered a save.
    EXPECT_EQ(seqs_Sequences[0].prgSeqs(0), 1);

    // The space key on the arrow is a whole step: save, show, letter.
    tk::call({"focus", "-force", ed->chooseSeqSel->btnInc});
    tk::call({"event", "generate", ed->chooseSeqSel->btnInc, "<KeyPress-space>"});
    tk::call({"event", "generate", ed->chooseSeqSel->btnInc, "<KeyRelease-space>"});
    // Tk invokes a button 100 ms after the space key.
    gui::pump_until([&] { return letter() != "A"; }, std::chrono::milliseconds(3000));
    EXPECT_EQ(letter(), "B");
    EXPECT_EQ(seqs_Sequences[0].prgSeqs(0), 5);
    expectTexts(1, "1", "Time", "0.3");

    // - at "A" and + at "H" change nothing, not even by a save.
    click(ed->chooseSeqSel->btnDec);
    cell(1).prgWdg->updateVar->set("6");
    click(ed->chooseSeqSel->btnDec);
    EXPECT_EQ(letter(), "A");
    expectTexts(1, "6", "Time", "0.3");
    // A still holds 5, so the minus at A did not save the 6.
    EXPECT_EQ(seqs_Sequences[0].prgSeqs(0), 5);
    // Seven steps from A reach H, the eighth sequence.
    for (int i = 0; i < 7; ++i) click(ed->chooseSeqSel->btnInc);
    EXPECT_EQ(letter(), "H");
    cell(1).prgWdg->updateVar->set("8");
    click(ed->chooseSeqSel->btnInc);
    EXPECT_EQ(letter(), "H");
    expectTexts(1, "8", "Time", "0.3");
    // H keeps its default program, so the plus at H did not save the 8.
    EXPECT_EQ(seqs_Sequences[7].prgSeqs(0), 1);
    EXPECT_TRUE(caught().empty());
}

// Step 2's 12 is valid and step 5's 70 is beyond 64, so step 5 is the first bad step. The whole
// save is refused: no program, no barcode, and no letter change.
TEST_F(SeqEditor, ABadStepRefusesTheWholeSaveWithABoxNamingIt) {
    cell(2).prgWdg->updateVar->set("12");
    cell(5).prgWdg->updateVar->set("70");   // typed, not confirmed
    ed->barcodeEntry->updateVar->set("NEW");
    click(ed->chooseSeqSel->btnInc);
    EXPECT_EQ(letter(), "A");
    EXPECT_EQ(seqs_Sequences[0].values(), seqs_SequenceValues{});
    expectTexts(2, "12", "Time", "0.3");
    expectTexts(5, "70", "Time", "0.3");
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->title, "Error");
    EXPECT_NE(boxes->last()->text.find("step 5"), std::string::npos) << boxes->last()->text;

    cell(5).prgWdg->updateVar->set("7");
    // An empty time on step 9, which is out of use, still refuses the save.
    cell(9).timeWdg->updateVar->set("");
    EXPECT_FALSE(ed->saveLast());
    EXPECT_NE(boxes->last()->text.find("step 9"), std::string::npos) << boxes->last()->text;
    EXPECT_EQ(seqs_Sequences[0].values(), seqs_SequenceValues{});
    // After a refused save the save button stays blue; it turns grey only after a save that
    // succeeds.
    EXPECT_EQ(tk::call({ed->btnSave, "cget", "-bg"}), brenloBlue);
}

TEST_F(SeqEditor, ABarcodeWithACharacterNoByteCanCarryRefusesTheSave) {
    cell(2).prgWdg->updateVar->set("12");
    ed->barcodeEntry->updateVar->set("BC");
    // The character is appended through Tcl so that it reaches the variable as a real non-ASCII
    // character.
    tk::call({"eval", "append " + ed->barcodeEntry->updateVar->name() + " [format %c 8364]"});   // a euro sign
    // Cleared so that last() can only be the box raised by this save.
    boxes->clear();
    EXPECT_FALSE(ed->saveLast());
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->title, "Error");
    EXPECT_EQ(boxes->last()->text, "Invalid Barcode: a character the controller cannot hold.\nSequence A not saved.");
    EXPECT_EQ(seqs_Sequences[0].values(), seqs_SequenceValues{});
}

// An empty program is stored as 0 and the cell is rewritten to "0". Times are cut, not rounded:
// 0.35 becomes 3 tenths and 1.99 becomes 19, while 10.0 becomes 100. "Auto" is stored as code 2.
TEST_F(SeqEditor, SaveConvertsTheCellsAndGreysTheButtonUntilFocusLeaves) {
    cell(2).prgWdg->updateVar->set("");
    cell(2).timeWdg->updateVar->set("0.35");
    cell(3).timeWdg->updateVar->set("10.0");
    cell(4).timeWdg->updateVar->set("1.99");
    cell(4).trWdg->updateVar->set("Auto");
    click(ed->btnSave);
    auto a = seqs_Sequences[0].values();
    EXPECT_EQ(a.prgSeqs[1], 0);
    EXPECT_EQ(cell(2).prgWdg->updateVar->get(), "0");
    EXPECT_EQ(a.prgSeqsLinkTime[1], 3.0);
    EXPECT_EQ(a.prgSeqsLinkTime[2], 100.0);
    EXPECT_EQ(a.prgSeqsLinkTime[3], 19.0);
    EXPECT_EQ(a.prgSeqsLinks[3], 2);
    EXPECT_FALSE(a.enable[3]);   // the flag, not the texts, says whether a step is in use
    // The button stays grey after a successful save until focus leaves it.
    EXPECT_EQ(tk::call({ed->btnSave, "cget", "-bg"}), brenloGrey);
    tk::call({"event", "generate", ed->btnSave, "<FocusOut>"});
    gui::pump();
    EXPECT_EQ(tk::call({ed->btnSave, "cget", "-bg"}), brenloBlue);
}

// The transition steps Time → Ok → Auto. Both Ok and Auto grey the time entry and its keypad
// button; only Time enables them.
TEST_F(SeqEditor, TransitionArrowsMoveTheTimeEntryOnlyWhenTheyStep) {
    auto& c = cell(1);
    click(c.trWdg->btnInc);
    EXPECT_EQ(c.trWdg->updateVar->get(), "Ok");
    EXPECT_EQ(state(c.timeWdg->widget), "disabled");
    EXPECT_EQ(state(c.timeWdg->btnKeyboard), "disabled");
    click(c.trWdg->btnInc);
    EXPECT_EQ(c.trWdg->updateVar->get(), "Auto");
    EXPECT_EQ(state(c.timeWdg->widget), "disabled");
    // Back from "Auto" to "Ok" the time stays grey.
    click(c.trWdg->btnDec);
    EXPECT_EQ(c.trWdg->updateVar->get(), "Ok");
    EXPECT_EQ(state(c.timeWdg->widget), "disabled");
    EXPECT_EQ(state(c.timeWdg->btnKeyboard), "disabled");
    click(c.trWdg->btnDec);
    EXPECT_EQ(c.trWdg->updateVar->get(), "Time");
    EXPECT_EQ(state(c.timeWdg->widget), "normal");
    EXPECT_EQ(state(c.timeWdg->btnKeyboard), "normal");
    // A press released away from the arrow neither steps nor greys.
    pressAndSlideOff(c.trWdg->btnInc);
    EXPECT_EQ(c.trWdg->updateVar->get(), "Time");
    EXPECT_EQ(state(c.timeWdg->widget), "normal");
    // A step out of use: its arrows are disabled.
    click(cell(2).trWdg->btnInc);
    EXPECT_EQ(cell(2).trWdg->updateVar->get(), "Time");
    EXPECT_EQ(state(cell(2).timeWdg->widget), "disabled");
    EXPECT_TRUE(caught().empty());
}

// The barcode keyboard popup takes the grab from the modal editor and must hand it back when it
// closes.
TEST_F(SeqEditor, BarcodePopupTypesWithShiftAndGivesTheGrabBack) {
    makeModal();
    ed->barcodeEntry->updateVar->set("x");
    click(ed->btnKeyboard);
    ASSERT_FALSE(ed->barcodeEntryPopup.empty());
    std::string popup = ed->barcodeEntryPopup;
    EXPECT_EQ(tk::call({"wm", "title", popup}), "Enter Barcode");
    // The popup is expected 20 pixels right of and below the main window's corner. Only the "+x+y"
    // tail of the geometry is compared, because the size depends on the keyboard.
    int rootX = static_cast<int>(tk::eval({"winfo", "x", "."}).as_int());
    int rootY = static_cast<int>(tk::eval({"winfo", "y", "."}).as_int());
    std::string geometry = tk::call({"wm", "geometry", popup});
    std::string corner = "+" + std::to_string(rootX + 20) + "+" + std::to_string(rootY + 20);
    EXPECT_EQ(geometry.substr(geometry.size() - corner.size()), corner) << geometry;
    EXPECT_EQ(grab(), popup);
    auto& kb = *ed->barcodeKeyboard;
    auto& shift = *kb.rows[keyboard_QWERTY_SHIFT_CHAR_ROW_IND][keyboard_QWERTY_SHIFT_CHAR_COL_IND];
    auto& keyA = *kb.rows[2][1];
    auto& keyOne = *kb.rows[0][0];
    // An "a" is typed first, then shift. While shift is active its label reads "shift", the letter
    // keys show capitals and the digits are unchanged, so the variable ends as "x" + "a" + "A" +
    // "1".
    click(keyA.key);
    click(shift.key);
    EXPECT_EQ(tk::call({shift.key, "cget", "-text"}), "shift");
    EXPECT_EQ(tk::call({keyA.key, "cget", "-text"}), "A");
    EXPECT_EQ(tk::call({keyOne.key, "cget", "-text"}), "1");
    click(keyA.key);
    click(keyOne.key);
    EXPECT_EQ(ed->barcodeEntry->updateVar->get(), "xaA1");
    // ESC keeps what was typed and the editor is modal again.
    click(kb.rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND][keyboard_ESC_QWERTY_IND]->key);
    gui::pump();
    EXPECT_FALSE(tk::exists(popup));
    EXPECT_EQ(ed->barcodeEntry->updateVar->get(), "xaA1");
    EXPECT_EQ(grab(), win);

    // A new popup starts in lower case; its close box closes it as ESC does.
    click(ed->btnKeyboard);
    auto& kb2 = *ed->barcodeKeyboard;
    EXPECT_EQ(tk::call({kb2.rows[2][1]->key, "cget", "-text"}), "a");
    EXPECT_EQ(tk::call({kb2.rows[2][0]->key, "cget", "-text"}), "SHIFT");
    click(kb2.rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND][0]->key);   // DEL
    // wm protocol returns the close-box handler script; running it stands in for a click on the
    // window's close box.
    std::string closeBox = tk::call({"wm", "protocol", ed->barcodeEntryPopup, "WM_DELETE_WINDOW"});
    tk::call({closeBox});
    gui::pump();
    EXPECT_TRUE(ed->barcodeEntryPopup.empty());
    EXPECT_EQ(ed->barcodeEntry->updateVar->get(), "xaA");
    EXPECT_EQ(grab(), win);
    EXPECT_TRUE(caught().empty());
}

// While the popup is open the entry accepts all 20 characters. OK cuts the barcode to its first 16
// characters and raises a box.
TEST_F(SeqEditor, ClosingTheBarcodePopupHoldsTheBarcodeToSixteenCharacters) {
    makeModal();
    click(ed->btnKeyboard);
    auto& kb = *ed->barcodeKeyboard;
    // Ten keys of row 1 are cycled twice, giving "qwertyuiop" followed by "qwertyuiop".
    for (int i = 0; i < 20; ++i) click(kb.rows[1][static_cast<std::size_t>(i % 10)]->key);
    EXPECT_EQ(ed->barcodeEntry->updateVar->get().size(), 20u);
    click(kb.rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND][keyboard_OK_QWERTY_IND]->key);
    gui::pump();
    EXPECT_EQ(ed->barcodeEntry->updateVar->get(), "qwertyuiopqwerty");
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->text, "Too Many Characters Inserted!");
    EXPECT_EQ(grab(), win);
    ASSERT_TRUE(ed->saveLast());
    EXPECT_EQ(seqs_Sequences[0].seqBarCode(), "qwertyuiopqwerty");
}

// The numeric keypad of a time cell takes the grab, and its ESC returns the grab to the editor
// window.
TEST_F(SeqEditor, AStepKeypadGivesTheGrabBackToTheEditor) {
    makeModal();
    click(cell(1).timeWdg->btnKeyboard);
    auto& t = *cell(1).timeWdg;
    ASSERT_FALSE(t.popup.empty());
    EXPECT_EQ(grab(), t.popup);
    click(t.keyboard->specialNumpadKeys[keyboard_ESC_NUMPAD_IND]->key);
    gui::pump();
    EXPECT_EQ(grab(), win);
}

// Reopening resets the letter to A and reads A's step 1, which was changed in the store after the
// first open.
TEST_F(SeqEditor, ReopeningShowsAAgain) {
    click(ed->chooseSeqSel->btnInc);
    click(ed->chooseSeqSel->btnInc);
    EXPECT_EQ(letter(), "C");
    seqs_Sequences[0].setPrgSeqs(0, 44);
    open();
    EXPECT_EQ(letter(), "A");
    expectTexts(1, "44", "Time", "0.3");
    // Checked after a second open, so entries added by a reopen would show up here.
    EXPECT_EQ(seqsdict_PrgDictionaries.size(), 16u);
}

// An unknown transition code (7) is shown as "Time" but is never written back on opening, however
// many times the editor is opened.
TEST_F(SeqEditor, OpeningKeepsATransitionCodeItCannotShow) {
    // Everything else in A can be stored, so only the transition could be written back.
    seqs_SequenceValues a;
    a.enable = {true, true, true};
    a.prgSeqs = {1, 2, 3};
    a.prgSeqsLinks = {0, 7, 2};   // 7 comes from a controller and shows as "Time"
    seqs_Sequences[0].assign(a);
    open();
    expectTexts(2, "2", "Time", "0.3");
    EXPECT_EQ(seqs_Sequences[0].values(), a);
    // Opening it again does not either.
    open();
    EXPECT_EQ(seqs_Sequences[0].values(), a);
    EXPECT_TRUE(caught().empty());
}

// A save refused by the minus arrow leaves the editor on B with the typed 70, raises exactly one
// box, and writes nothing to B.
TEST_F(SeqEditor, ARefusedSaveOnTheMinusArrowKeepsTheLetterAndTheCells) {
    click(ed->chooseSeqSel->btnInc);
    ASSERT_EQ(letter(), "B");
    cell(1).prgWdg->updateVar->set("70");
    boxes->clear();
    click(ed->chooseSeqSel->btnDec);
    EXPECT_EQ(letter(), "B");
    expectTexts(1, "70", "Time", "0.3");
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].title, "Error");
    EXPECT_EQ(boxes->shown()[0].text, "Invalid Program Number (0 to 64) at step 1.\nSequence B not saved.");
    EXPECT_EQ(seqs_Sequences[1].values(), seqs_SequenceValues{});
    // Put right, the same arrow saves B and shows A.
    cell(1).prgWdg->updateVar->set("9");
    click(ed->chooseSeqSel->btnDec);
    EXPECT_EQ(letter(), "A");
    EXPECT_EQ(seqs_Sequences[1].prgSeqs(0), 9);
    EXPECT_TRUE(caught().empty());
}

// The range is checked on the number as typed, before it is cut to tenths. 10.05 would cut to 100,
// yet it is still refused. 25.5, which a stored 255 shows as, is refused too.
TEST_F(SeqEditor, ATimeOutsideTheControllersRangeIsRefusedNamingItsStep) {
    struct Case {
        int step;
        const char* time;
    };
    for (const Case& c : {Case{1, "0.2"}, Case{4, "10.1"}, Case{16, "10.05"}, Case{7, "-1.0"}, Case{2, "25.5"}}) {
        SCOPED_TRACE(c.time);
        // Each case reopens the editor so that only one time is out of range. Step 3's program is
        // changed so there is a real change that must not be stored.
        open();
        cell(3).prgWdg->updateVar->set("12");
        cell(c.step).timeWdg->updateVar->set(c.time);
        boxes->clear();
        click(ed->btnSave);
        ASSERT_EQ(boxes->shown().size(), 1u);
        EXPECT_EQ(boxes->shown()[0].kind, "error");
        EXPECT_EQ(boxes->shown()[0].title, "Error");
        EXPECT_EQ(boxes->shown()[0].text, "Invalid Time (0.3 to 10.0 s) at step " + std::to_string(c.step) +
                                              ".\nSequence A not saved.");
        EXPECT_EQ(seqs_Sequences[0].values(), seqs_SequenceValues{});
        EXPECT_EQ(tk::call({ed->btnSave, "cget", "-bg"}), brenloBlue);
    }
    // The ends of the range are stored.
    cell(1).timeWdg->updateVar->set("0.3");
    cell(2).timeWdg->updateVar->set("10.0");
    click(ed->btnSave);
    EXPECT_EQ(seqs_Sequences[0].prgSeqsLinkTime(0), 3.0);
    EXPECT_EQ(seqs_Sequences[0].prgSeqsLinkTime(1), 100.0);
}
