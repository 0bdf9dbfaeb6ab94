// The settings and sequence windows opened from the main window, under Xvfb: the passcode gate,
// the commit of the shown program, the unit arrows driven by real clicks, Save, and the sequence
// window's opening and closing with the input grab handed back.
#include "app/window/axion_constants.hpp"
#include "app/window/axion_store_calls.hpp"
#include "catalogues/opts_dict.hpp"
#include "catalogues/progs_dict.hpp"
#include "sequences/seqs_gui.hpp"
#include "settings/opts_gui.hpp"
#include "app/window/window_fixture.hpp"

#include <gtest/gtest.h>

using axion::Value;

namespace {

class Popups : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        build();
    }

    axion_Popups& popups() { return *win->popups; }
    bool popupOpen() { return !popups().popup.empty() && tk::exists(popups().popup); }
    bgui_GuiElement& pageField(const guiElementDictPtr& d) {
        return *win->axion_ProgGui->progsParamsWdg.at(static_cast<std::size_t>(d->index.value()));
    }
    static Value stored(int program, const guiElementDictPtr& d) { return progs_Program(program).value(d->index.value()); }
    bgui_GuiElement& unitField() { return axion_UnitField(*popups().axion_Opts); }
    std::string grabHolder() { return tk::call({"grab", "current"}); }

    void openSettings() {
        tk::call({win->axion_BtnOpts, "invoke"});
        tk::update();
    }
    // A click as the hand makes it: onto the button, press, release over it and off it again. The
    // release carries the pressed button in its state, as a real one does: under an input grab
    // Tk holds the pointer in the pressed button until it sees button 1 released.
    static void clickOn(std::string w) {   // a copy: the click may destroy the widget that owns the path
        tk::call({"event", "generate", w, "<Enter>"});
        tk::call({"event", "generate", w, "<ButtonPress-1>", "-x", 2, "-y", 2});
        tk::call({"event", "generate", w, "<ButtonRelease-1>", "-x", 2, "-y", 2, "-state", BUTTON1_MASK});
        if (tk::exists(w)) tk::call({"event", "generate", w, "<Leave>"});
        tk::update();
    }
    static constexpr int BUTTON1_MASK = 256;
};

TEST_F(Popups, PasscodeGateOpensTheSettingsWindowOnlyForThePasscode) {
    struct Case {
        const char* name;
        Value enable, passcode;
        std::optional<std::string> answer;   // what the operator types; none: Cancel
        bool asked, opens;
    };
    const std::vector<Case> cases = {
        {"passcode off", 0, 4711, std::nullopt, false, true},
        {"enable holds another value", 2, 4711, std::nullopt, false, true},
        {"right passcode", 1, 4711, "4711", true, true},
        {"right passcode with blanks", 1, 4711, " 4711 ", true, true},
        {"wrong passcode", 1, 4711, "4712", true, false},
        {"cancelled", 1, 4711, std::nullopt, true, false},
        {"not a whole number", 1, 4711, "4711.0", true, false},
        {"passcode held as text", 1, Value("4711"), "4711", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opts_Options.set(opts_ELEM_GUESTPWEN, c.enable);
        opts_Options.set(opts_ELEM_GUESTPWSET, c.passcode);
        progs_Program(1).setValue(progsdict_NrScrewsDict->index.value(), 1);
        pageField(progsdict_NrScrewsDict).updateVar->set("7");
        boxes->clear();
        operatorAnswers->maskedAnswers.clear();
        if (c.asked) boxes->push_input(c.answer);

        openSettings();

        const auto shown = boxes->shown();
        std::size_t next = 0;
        if (c.asked) {
            ASSERT_GE(shown.size(), 1u);
            EXPECT_EQ(shown[0].kind, "input");
            EXPECT_EQ(shown[0].title, "Passcode Lock");
            EXPECT_EQ(shown[0].text, "Enter the controller passcode:");
            EXPECT_EQ(operatorAnswers->maskedAnswers, std::vector<bool>{true});
            next = 1;
        }
        EXPECT_EQ(popupOpen(), c.opens);
        if (c.opens) {
            EXPECT_EQ(shown.size(), next);
            EXPECT_EQ(stored(1, progsdict_NrScrewsDict), Value(7));   // the page was committed
            EXPECT_EQ(grabHolder(), popups().popup);
            EXPECT_EQ(tk::call({"wm", "title", popups().popup}), axion_Title);
        } else {
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_EQ(shown[1].kind, "error");
            EXPECT_EQ(shown[1].title, "Passcode Lock");
            EXPECT_EQ(shown[1].text, "Incorrect passcode.");
            EXPECT_EQ(stored(1, progsdict_NrScrewsDict), Value(1));   // nothing committed
        }
        // The passcode appears in no box.
        for (const auto& s : shown) EXPECT_EQ((s.title + s.text).find("4711"), std::string::npos);
        popups().closePopup();
    }
}

TEST_F(Popups, OpeningCommitsTheShownProgramAndReportsFieldsItCannotStore) {
    // Show program 3, then change one field and empty another.
    win->axion_ProgGui->SavePrevAndLoadNext();
    win->axion_ProgGui->SavePrevAndLoadNext();
    gui::pump();
    ASSERT_EQ(win->axion_ProgGui->shownProgram(), 3);
    pageField(progsdict_SpeedTargDict).updateVar->set("250");
    pageField(progsdict_NrScrewsDict).updateVar->set("");
    // A number typed over the selector and not confirmed does not redirect the commit.
    progs_CurrentProgramUpdVar->set("9");

    openSettings();

    EXPECT_EQ(stored(3, progsdict_SpeedTargDict), Value(250));
    EXPECT_NE(stored(9, progsdict_SpeedTargDict), Value(250));
    const auto shown = boxes->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Error");
    EXPECT_EQ(shown[0].text, "Invalid value for \" Number of Screws\", program: 3");
    EXPECT_TRUE(popupOpen());   // the window opens all the same
    popups().closePopup();

    // A text typed into a number field and not yet checked stops the opening with a box.
    pageField(progsdict_NrScrewsDict).updateVar->set("4");
    pageField(progsdict_SpeedTargDict).updateVar->set("fast");
    boxes->clear();
    openSettings();
    EXPECT_FALSE(popupOpen());
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].title, "Error");
    EXPECT_NE(boxes->shown()[0].text.find("Program 3 could not be stored"), std::string::npos);
    EXPECT_NE(boxes->shown()[0].text.find("'fast'"), std::string::npos);
}

// The unit field starts on "lbf.in" with the page in the same unit; each step is a real click
// (press and release over the arrow), a release off the arrow, or the arrow's keyboard invocation.
TEST_F(Popups, UnitArrowsSetPageAndRecordToTheUnitTheFieldShowsAfterTheStep) {
    opts_Options.set(opts_ELEM_UNITSEL, 2);
    progs_TorqueLimitInd = 2;
    progs_Program(1).LoadAllValues();
    win->axion_ProgGui->updateTorqueLabelsWithUnit();
    openSettings();
    ASSERT_TRUE(popupOpen());
    ASSERT_EQ(unitField().updateVar->get(), "lbf.in");

    enum How { Click, ReleaseOff, Invoke };
    struct Step {
        const char* name;
        How how;
        int direction;
        const char* shows;
        int unit;
        const char* label;
    };
    const std::vector<Step> steps = {
        {"next", Click, +1, "in.oz", 3, "Torque Target [ozf.in]"},
        {"next at the end", Click, +1, "in.oz", 3, "Torque Target [ozf.in]"},
        {"previous released off the arrow", ReleaseOff, -1, "in.oz", 3, "Torque Target [ozf.in]"},
        {"previous", Click, -1, "lbf.in", 2, "Torque Target [lbf.in]"},
        {"previous by keyboard", Invoke, -1, "kgf.cm", 1, "Torque Target [kgf.cm]"},
        {"previous", Click, -1, "cNm", 0, "Torque Target [cNm]"},
        {"previous at the start", Click, -1, "cNm", 0, "Torque Target [cNm]"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const std::string arrow = s.direction < 0 ? unitField().btnDec : unitField().btnInc;
        switch (s.how) {
        case Click: clickOn(arrow); break;
        case ReleaseOff:
            tk::call({"event", "generate", arrow, "<Enter>"});
            tk::call({"event", "generate", arrow, "<ButtonPress-1>", "-x", 2, "-y", 2});
            tk::call({"event", "generate", arrow, "<Leave>"});
            tk::call({"event", "generate", arrow, "<ButtonRelease-1>", "-x", -10, "-y", 2, "-state", BUTTON1_MASK});
            gui::pump();
            break;
        case Invoke: tk::call({arrow, "invoke"}); break;
        }
        tk::update();
        EXPECT_EQ(unitField().updateVar->get(), s.shows);
        EXPECT_EQ(progs_TorqueLimitInd.load(), s.unit);
        EXPECT_EQ(opts_Options.get(opts_ELEM_UNITSEL), Value(s.unit));
        EXPECT_EQ(pageField(progsdict_TorqueTargDict).labelTxtVar->get(), s.label);
        EXPECT_EQ(pageField(progsdict_TorqueTargDict).updateVar->get(),
                  progs_StoredToText(*progsdict_TorqueTargDict, stored(1, progsdict_TorqueTargDict), s.unit));
    }

    // A step to kgf.cm, then Close: the unit stays in force on the page and in the record.
    clickOn(unitField().btnInc);
    clickOn(popups().axion_Opts->btnClose);
    EXPECT_FALSE(popupOpen());
    EXPECT_EQ(progs_TorqueLimitInd.load(), 1);
    EXPECT_EQ(opts_Options.get(opts_ELEM_UNITSEL), Value(1));
    EXPECT_EQ(pageField(progsdict_TorqueTargDict).labelTxtVar->get(), "Torque Target [kgf.cm]");
}

TEST_F(Popups, SaveStoresThePanelAndGreysUntilTheFocusLeaves) {
    openSettings();
    ASSERT_TRUE(popupOpen());
    opts_OptsGui& panel = *popups().axion_Opts;
    auto field = [&panel](const guiElementDictPtr& d) -> bgui_GuiElement& {
        return *panel.optsWdgs.at(static_cast<std::size_t>(d->index.value()));
    };
    clickOn(unitField().btnInc);   // kgf.cm, stored at once
    field(optsdict_StationNameDict).updateVar->set("LINE 7");
    const std::string unitBefore = opts_Options.get(opts_ELEM_UNITSEL).str();

    tk::call({panel.btnSave, "invoke"});
    EXPECT_EQ(opts_Options.get(opts_ElementOf(optsdict_StationNameDict->index.value())), Value("LINE 7"));
    EXPECT_EQ(opts_Options.get(opts_ELEM_UNITSEL).str(), unitBefore);   // the same unit again
    EXPECT_EQ(cget(panel.btnSave, "-background"), "grey");
    tk::call({"event", "generate", panel.btnSave, "<FocusOut>"});
    EXPECT_EQ(cget(panel.btnSave, "-background"), "steelblue");

    // A refused save stores nothing and leaves Save as it is.
    field(optsdict_StationNameDict).updateVar->set("LINE 8");
    field(optsdict_GuestPwSetDict).updateVar->set("abc");
    boxes->clear();
    tk::call({panel.btnSave, "invoke"});
    EXPECT_EQ(opts_Options.get(opts_ElementOf(optsdict_StationNameDict->index.value())), Value("LINE 7"));
    EXPECT_EQ(cget(panel.btnSave, "-background"), "steelblue");
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].title, "Error");
}

TEST_F(Popups, SequenceWindowOpensOverTheMainWindowAndClosesHandingTheGrabBack) {
    // A window that holds the grab before the opening gets it back after each close.
    const std::string holder = tk::child_path(".", "holder");
    tk::call({"toplevel", holder});
    tk::update();
    tk::grab_set(holder);
    pageField(progsdict_NrScrewsDict).updateVar->set("9");

    for (const char* how : {"Close", "close request"}) {
        SCOPED_TRACE(how);
        tk::call({win->axion_BtnSeqs, "invoke"});
        tk::update();
        ASSERT_TRUE(popupOpen());
        const std::string popup = popups().popup;
        ASSERT_TRUE(popups().axion_Seqs);
        EXPECT_EQ(tk::call({"winfo", "toplevel", popups().axion_Seqs->seqsFrame}), popup);
        EXPECT_EQ(tk::call({"wm", "title", popup}), axion_Title);
        EXPECT_EQ(tk::eval({"wm", "resizable", popup}).list(), (std::vector<std::string>{"0", "0"}));
        EXPECT_EQ(grabHolder(), popup);
        const long long x = tk::eval({"winfo", "x", "."}).as_int() + 20;
        const long long y = tk::eval({"winfo", "y", "."}).as_int() + 20;
        EXPECT_EQ(tk::eval({"winfo", "x", popup}).as_int(), x);
        EXPECT_EQ(tk::eval({"winfo", "y", popup}).as_int(), y);

        if (std::string(how) == "Close")
            clickOn(popups().axion_Seqs->btnClose);
        else
            tk::eval({"eval", tk::call({"wm", "protocol", popup, "WM_DELETE_WINDOW"})});
        tk::update();
        EXPECT_FALSE(tk::exists(popup));
        EXPECT_EQ(grabHolder(), holder);
    }
    // The sequence window never commits the program page.
    EXPECT_EQ(stored(1, progsdict_NrScrewsDict), Value(1));
    // Closing again, with no window open, does nothing.
    popups().closePopup();
    popups().closePopup();
    EXPECT_EQ(grabHolder(), holder);
    EXPECT_TRUE(boxes->shown().empty());
}

} // namespace
