// The program page under Xvfb: its layout, the field bounds, the clamping of stored programs, the
// program selection with its boxes and keypad, and the switch, control-mode and mode rules driven
// through real arrow releases.
#include "programs/progs_gui.hpp"

#include "catalogues/progs_dict.hpp"
#include "programs/progs_limits.hpp"
#include "support/gui_fixture.hpp"
#include "toolkit/field_rules.hpp"
#include "toolkit/tk/screen_place.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

using axion::Value;

namespace {

// The exact error text expected when the selector refuses a Return; the Return test compares it
// whole against each box's text.
const char* const INVALID_PROGRAM = "Invalid Program.\nPlease insert a program in range from 1 to 64.";

// Every test gets a new toplevel "main" with one gridded frame holding a new progs_ProgGui. The
// stored programs and the torque unit index are reset first. The helpers reach a field's element
// through its dictionary's index, which they use both as its position in progsParamsWdg and as its
// row in each program's stored values.
class Page : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The reset comes before the page is built, so construction and the first setPrgLimits see
        // the default programs, each described "Program n", and the first torque unit.
        progs_ResetPrograms();
        progs_TorqueLimitInd = 0;
        top = tk::child_path(".", "main");
        tk::call({"toplevel", top});
        // The fixed 1400x900 size at +30+30 is what PageOnScreen relies on when it asserts the
        // frame corner at (30, 30).
        tk::call({"wm", "geometry", top, "1400x900+30+30"});
        frame = top + ".f";
        tk::call({"frame", frame});
        tk::call({"grid", frame, "-row", 0, "-column", 0});
        page = std::make_unique<progs_ProgGui>(frame, top);
        // Bounds are worked out once here, so every test starts from the start-up bounds that
        // BoundsAtStartUpInCentiNewtonMetres lists.
        page->setPrgLimits();
        tk::update();
    }
    void TearDown() override {
        // No handler may have failed behind the test's back.
        EXPECT_EQ(caught(), std::vector<std::string>{});
        // The page is destroyed before the base teardown runs, so its widgets and handlers go
        // first.
        page.reset();
        GuiTest::TearDown();
    }

    // The dictionary's index serves as the vector position in el() and as the value row in
    // stored() and store().
    static int row(const guiElementDictPtr& d) { return d->index.value(); }
    // at() bounds-checks, so a dictionary whose index lies past the 55 elements makes the test
    // throw instead of reading beyond the vector.
    bgui_GuiElement& el(const guiElementDictPtr& d) { return *page->progsParamsWdg.at(static_cast<std::size_t>(row(d))); }
    std::string text(const guiElementDictPtr& d) { return el(d).updateVar->get(); }
    void set(const guiElementDictPtr& d, const std::string& t) { el(d).updateVar->set(t); }
    // Only the state "normal" counts as enabled; "disabled" or any other state counts as off.
    bool enabled(const guiElementDictPtr& d) { return tk::call({el(d).widget, "cget", "-state"}) == "normal"; }
    static std::string selector() { return progs_CurrentProgramUpdVar->get(); }
    bgui_GuiElement* progSelNum() { return page->progSelNum.get(); }
    // Reads the program store directly, bypassing the widgets. Programs are numbered 1 to 64 here,
    // as the page numbers them.
    static Value stored(int program, const guiElementDictPtr& d) { return progs_Program(program).value(row(d)); }
    // Writes the store directly. The page's widgets do not change until that program is loaded.
    static void store(int program, const guiElementDictPtr& d, Value v) { progs_Program(program).setValue(row(d), std::move(v)); }

    // The bounds the element works out at its next step or evaluation.
    struct Bounds {
        // An empty side means the field has no bound that way.
        std::optional<double> lo, hi;
    };
    // Each side prefers a live reference: field_rules::liveLimit takes the element's content kind,
    // the referenced field's current text, the step offset and the decimal count. With no
    // reference it falls back to the fixed minVal/maxVal, and otherwise no bound. For example,
    // with Torque Target showing 0.5, Torque Min's upper side comes out 0.49.
    Bounds bounds(const guiElementDictPtr& d) {
        const bgui_GuiElement& e = el(d);
        auto side = [&e](const tk::HolderPtr& ref, double off, const std::optional<Value>& fixed) -> std::optional<double> {
            if (ref) return field_rules::liveLimit(e.widgetContent, ref->get(), off, e.decVals).as_double();
            if (fixed) return fixed->as_double();
            return std::nullopt;
        };
        return {side(e.minUpdateVar, e.lowerLimitStep, e.minVal), side(e.maxUpdateVar, e.upperLimitStep, e.maxVal)};
    }

    struct BoundCase {
        guiElementDictPtr field;
        std::optional<double> lo, hi;
    };
    // A mismatch in which sides exist is fatal and returns from this helper, so later cases in the
    // list go unchecked. The 1e-9 tolerance absorbs floating error in computed limits such as the
    // converted torque maxima.
    void expectBounds(const std::vector<BoundCase>& cases) {
        for (const auto& c : cases) {
            const Bounds b = bounds(c.field);
            // The trace is set before the asserts, so any failure names the field it came from.
            SCOPED_TRACE(c.field->r_wdgName());
            ASSERT_EQ(b.lo.has_value(), c.lo.has_value());
            ASSERT_EQ(b.hi.has_value(), c.hi.has_value());
            if (c.lo) { EXPECT_NEAR(*b.lo, *c.lo, 1e-9); }
            if (c.hi) { EXPECT_NEAR(*b.hi, *c.hi, 1e-9); }
        }
    }

    // Only mapped widgets take pointer events: brings the notebook page holding `w` to the front.
    void reveal(const std::string& w) {
        // A widget belongs to a tab when its path starts with the tab path plus ".". The dot stops
        // a sibling whose name merely begins with the same text from matching. Widgets on no tab,
        // such as the program selector, leave the selection as it is.
        for (const auto& tab : {page->tab1, page->tab2, page->tab5, page->tab3, page->tab4})
            if (w.rfind(tab + ".", 0) == 0) tk::call({page->tabPanel, "select", tab});
        tk::update();
    }
    void press(const std::string& w) {
        reveal(w);
        click(w);
    }
    // Press and release with the pointer leaving the button in between: no step follows.
    void releaseOff(const std::string& w) {
        reveal(w);
        // Pending geometry work is done first, so the button is mapped and can take the generated
        // pointer events.
        tk::call({"update", "idletasks"});
        tk::call({"event", "generate", w, "<Enter>"});
        tk::call({"event", "generate", w, "<ButtonPress-1>", "-x", 2, "-y", 2});
        tk::call({"event", "generate", w, "<Leave>"});
        release(w, 200, 200);
        // Pumps pending handlers, so a step that did run would already show in the texts the test
        // reads next.
        gui::pump();
    }
    void leftArrow(const guiElementDictPtr& d) { press(el(d).btnDec); }
    void rightArrow(const guiElementDictPtr& d) { press(el(d).btnInc); }

    // Loads the program through LoadNewProg directly rather than through an arrow or Return. The
    // ASSERT returns only from this helper, so a failed load still lets the caller go on.
    void show(int program) {
        progs_CurrentProgramUpdVar->set(program);
        page->LoadNewProg();
        gui::pump();
        ASSERT_EQ(page->shownProgram(), program);
    }


    // top is the page's toplevel path; frame is its child that holds the page.
    std::string top, frame;
    // Owned by the fixture. It is reset in TearDown, and early in the test that checks the
    // selector holder outliving the page.
    std::unique_ptr<progs_ProgGui> page;
};

} // namespace

// --- construction ----------------------------------------------------------------------------

TEST_F(Page, BuildsSixtyFourProgramsAndFiftyFiveFieldsAtTheirCataloguePositions) {
    // Programs are kept in number order: element n-1 has progNumber n, and its default description
    // is "Program n".
    ASSERT_EQ(progs_Programs.size(), 64u);
    for (int n = 1; n <= 64; ++n) {
        EXPECT_EQ(progs_Programs[static_cast<std::size_t>(n - 1)]->progNumber, n);
        EXPECT_EQ(stored(n, progsdict_DescProgDict), Value("Program " + std::to_string(n)));
    }
    EXPECT_EQ(selector(), "1");
    EXPECT_EQ(page->shownProgram(), 1);
    // prgSelOnKeyboardpOpen also holds "1" after construction, matching the selector.
    EXPECT_EQ(page->prgSelOnKeyboardpOpen, "1");

    // The 55 elements follow the catalogue order. Each one holds the very same holder pointer as
    // its dictionary, so a write through either side is seen by the other.
    ASSERT_EQ(page->progsParamsWdg.size(), 55u);
    for (std::size_t k = 0; k < 55; ++k) {
        EXPECT_EQ(page->progsParamsWdg[k]->wdgName, progsdict_Dictionaries[k]->r_wdgName()) << k;
        EXPECT_EQ(page->progsParamsWdg[k]->updateVar, progsdict_Dictionaries[k]->updateVar) << k;
    }
    // Rows 11 to 13 check that the labels are the catalogue's and not shifted.
    EXPECT_EQ(page->progsParamsWdg[11]->labelTxt, "Downshift Mode");
    EXPECT_EQ(page->progsParamsWdg[12]->labelTxt, "TA Control");
    EXPECT_EQ(page->progsParamsWdg[13]->labelTxt, "Angle Count Starting At");

    // Layout: the tab and the grid row of a field's label.
    auto place = [this](const guiElementDictPtr& d) {
        const std::string label = el(d).Label;
        auto info = tk::eval({"grid", "info", label}).list();
        std::map<std::string, std::string> m;
        // The i + 1 < size bound drops a trailing unpaired word rather than reading past the list.
        for (std::size_t i = 0; i + 1 < info.size(); i += 2) m[info[i]] = info[i + 1];
        return std::make_pair(m.at("-in"), std::stoi(m.at("-row")));
    };
    EXPECT_EQ(place(progsdict_TAControlDict), std::make_pair(page->tab1, 0));
    EXPECT_EQ(place(progsdict_DownshiftModeDict), std::make_pair(page->tab1, 5));
    EXPECT_EQ(place(progsdict_AngleStartModeDict), std::make_pair(page->tab1, 12));
    EXPECT_EQ(place(progsdict_MaxTimeDict), std::make_pair(page->tab2, 7));
    EXPECT_EQ(place(progsdict_PrevalingModeDict), std::make_pair(page->tab5, 8));
    EXPECT_EQ(place(progsdict_RunningTorqueMaxDict), std::make_pair(page->tab5, 17));
    EXPECT_EQ(place(progsdict_AutoRevDelayDict), std::make_pair(page->tab3, 9));
    EXPECT_EQ(place(progsdict_CompensationDict), std::make_pair(page->tab4, 12));

    // Titles come in notebook order, spaces included, so this checks both the order and the exact
    // captions of all five tabs.
    std::vector<std::string> titles;
    for (const auto& t : tk::eval({page->tabPanel, "tabs"}).list())
        titles.push_back(tk::call({page->tabPanel, "tab", t, "-text"}));
    EXPECT_EQ(titles, (std::vector<std::string>{" TORQUE & ANGLE ", " RAMP & TIME ", " PVT & RT ",
                                                " REVERSE & PRE-REV ", " OTHER "}));
    EXPECT_EQ(tk::call({page->ScrewdriverFrame, "cget", "-text"}), "CONTROLLER & SCREWDRIVER");
    EXPECT_EQ(tk::call({page->progFrame, "cget", "-text"}), "PROGRAMS");
    // The model field is read-only. It shows "None Connected" until written, and a write to the
    // element's holder is seen through the dictionary's holder.
    EXPECT_EQ(tk::call({page->ScrewdriverModel->widget, "cget", "-state"}), "disabled");
    EXPECT_EQ(page->ScrewdriverModel->updateVar->get(), "None Connected");
    page->ScrewdriverModel->updateVar->set("VRD QX70");
    EXPECT_EQ(progsdict_ScrewdriverModelDict->updateVar->get(), "VRD QX70");
    EXPECT_EQ(el(progsdict_TorqueTargDict).labelTxtVar->get(), "Torque Target [cNm]");
}

// The captions' column is as wide on every tab, so the values stand in one place whichever tab
// is shown, a tab with a wider caption included.
TEST_F(Page, TheValueColumnStandsInTheSamePlaceOnEveryTab) {
    // For each tab in turn: select it, let geometry settle, check that each of its captioned
    // fields is gridded in column 0, then record the x of column 1. All five x values must equal
    // the first tab's.
    std::vector<std::pair<std::string, int>> columns;
    for (const auto& tab : tk::eval({page->tabPanel, "tabs"}).list()) {
        tk::call({page->tabPanel, "select", tab});
        // Without the update, an unselected tab's grid may not yet be laid out, and bbox would not
        // give its real column position.
        tk::update();
        // Every field of the tab has its caption in column 0 and its value from column 1 on.
        int fields = 0;
        for (const auto& e : page->progsParamsWdg)
            if (e && !e->Label.empty() && tk::call({"winfo", "parent", e->Label}) == tab) {
                EXPECT_EQ(tk::eval({"dict", "get", tk::eval({"grid", "info", e->Label}), "-column"}).as_int(), 0);
                ++fields;
            }
        const std::string title = tk::call({page->tabPanel, "tab", tab, "-text"});
        // Each tab must contribute fields, so a tab whose captions moved elsewhere cannot pass
        // with no checks.
        EXPECT_GT(fields, 0) << title;
        // grid bbox for column 1, row 0 of the tab gives that cell's box; lindex 0 takes its x
        // offset.
        columns.emplace_back(title, static_cast<int>(tk::eval({"lindex", tk::eval({"grid", "bbox", tab, 1, 0}), 0}).as_int()));
    }
    ASSERT_EQ(columns.size(), 5u);
    for (const auto& [title, x] : columns)
        EXPECT_EQ(x, columns.front().second) << title << " against " << columns.front().first;
}

// Right after construction, no field in any mode-table group and no switch-governed field is
// enabled. The listed exceptions are enabled, Angle Target is not, and the ramp and time fields
// hold their default texts.
TEST_F(Page, TheRulesHaveRunOnceAfterConstruction) {
    for (const auto& e : progs_ModeTable())
        for (const auto* group : {&e.timeGroup, &e.angleGroup, &e.thirdGroup})
            for (int r : *group) EXPECT_FALSE(enabled(progsdict_Dictionaries[static_cast<std::size_t>(r)])) << r;
    EXPECT_TRUE(enabled(progsdict_StartAtValDict));
    EXPECT_TRUE(enabled(progsdict_TorqueTargDict));
    EXPECT_FALSE(enabled(progsdict_AngleTargDict));
    EXPECT_TRUE(enabled(progsdict_RunningTorqueModeDict));
    EXPECT_TRUE(enabled(progsdict_PreTightDelayDict));
    EXPECT_TRUE(enabled(progsdict_AutoRevDelayDict));
    for (const auto& r : progs_SwitchTable()) EXPECT_FALSE(enabled(r.governed)) << r.governed->r_wdgName();
    EXPECT_EQ(text(progsdict_RampDict), "0.3");
    EXPECT_EQ(text(progsdict_RunTimeDict), "0.0");
    EXPECT_EQ(text(progsdict_MaxTimeDict), "20.0");
}

// --- field bounds ----------------------------------------------------------------------------

TEST_F(Page, BoundsAtStartUpInCentiNewtonMetres) {
    // Start-up bounds at torque unit index 0. Torque Min, Start At and Downshift Torque stop 0.01
    // under the 0.5 target, Torque Max starts 0.01 above it, and Downshift Angle has no lower
    // bound at all.
    expectBounds({
        {progsdict_TorqueMinDict, 0, 0.49},
        {progsdict_TorqueMaxDict, 0.51, 72},
        {progsdict_TorqueTargDict, 0.01, 1.49},
        {progsdict_StartAtValDict, 0.0, 0.49},
        {progsdict_DownshiftTorqueDict, 0, 0.49},
        {progsdict_RunningTorqueMinDict, 0, 0.98},
        {progsdict_RunningTorqueMaxDict, 0.02, 72},
        {progsdict_RevTorqueDict, 0, 72},
        {progsdict_SpeedTargDict, 20, 850},
        {progsdict_DownshiftSpeedDict, 20, 850},
        {progsdict_RevSpeedDict, 20, 850},
        {progsdict_AngleMinDict, 0, 29999},
        {progsdict_AngleMaxDict, 1, 30100},
        {progsdict_AngleTargDict, 0, 30000},
        {progsdict_DownshiftAngleDict, std::nullopt, 29999},
        {progsdict_RunningTorqueWindowAngleMinDict, 0, 899},
        {progsdict_RunningTorqueWindowAngleMaxDict, 1, 30000},
        {progsdict_PreValAngleDict, 1, 30000},
        {progsdict_RampDict, 0.3, 3},
        {progsdict_MinTimeDict, 0, 19.8},
        {progsdict_MaxTimeDict, 0.2, 20},
        {progsdict_PreValTimeDict, 0.1, 19.9},
        {progsdict_RunTimeDict, 0.1, 19.9},
        {progsdict_PreTightTimeDict, 0.1, 10},
        {progsdict_PreTightAngleDict, 1, 30000},
        {progsdict_PreTightDelayDict, 0.3, 10},
        {progsdict_AutoRevTimeDict, 0.1, 10},
        {progsdict_AutoRevAngleDict, 1, 30000},
        {progsdict_AutoRevDelayDict, 0.3, 10},
    });
    // Run Time keeps "0.0" although its lower bound is 0.1: working out the bounds does not
    // rewrite the disabled field.
    EXPECT_EQ(text(progsdict_RunTimeDict), "0.0");
    // The references are the other fields' own holders.
    EXPECT_EQ(el(progsdict_TorqueMinDict).maxUpdateVar, el(progsdict_TorqueTargDict).updateVar);
    EXPECT_EQ(el(progsdict_MaxTimeDict).minUpdateVar, el(progsdict_MinTimeDict).updateVar);
}

TEST_F(Page, BoundsInOtherTorqueUnitsKeepMinBelowTargetBelowMax) {
    // Changing the unit index alone does nothing; setPrgLimits must run again for the new bounds.
    progs_TorqueLimitInd = 3;   // ozf.in
    page->setPrgLimits();
    expectBounds({
        {progsdict_TorqueMinDict, 0, 0.49},
        {progsdict_TorqueMaxDict, 0.51, 101.96133965871273},
        {progsdict_TorqueTargDict, 0.01, 1.49},
        {progsdict_RunningTorqueMinDict, 0, 0.97},
        {progsdict_RunningTorqueMaxDict, 0.03, 101.96133965871273},
        {progsdict_RevTorqueDict, 0, 101.96133965871273},
        {progsdict_SpeedTargDict, 20, 850},
    });
    // Under these two units the torque maxima shrink, but the lower torque bounds stay where they
    // were under the first unit.
    for (int unit : {1, 2}) {   // kgf.cm, lbf.in: one shown step at least
        progs_TorqueLimitInd = unit;
        page->setPrgLimits();
        SCOPED_TRACE(unit);
        expectBounds({
            {progsdict_TorqueMinDict, 0, 0.49},
            {progsdict_TorqueMaxDict, 0.51, unit == 1 ? 7.34184 : 6.3725328},
            {progsdict_TorqueTargDict, 0.01, 1.49},
            {progsdict_RunningTorqueMinDict, 0, 0.98},
        });
    }
    // Stepping Torque Min up to its bound stops below the target.
    progs_TorqueLimitInd = 1;
    // Starting from 0.45, stepping up stops at 0.49, the upper bound listed above for this unit,
    // and does not reach the 0.5 target.
    page->setPrgLimits();
    set(progsdict_TorqueMinDict, "0.45");
    rightArrow(progsdict_TorqueMinDict);
    EXPECT_EQ(text(progsdict_TorqueMinDict), "0.49");
}

// Under Angle Control the angle bounds follow the angle target written here. With 360, Angle Min
// may go up to 359, Angle Max starts at 361, and the running-torque window maximum and the
// prevailing angle go up to 360.
TEST_F(Page, BoundsUnderAngleControl) {
    set(progsdict_TAControlDict, "Angle Control");
    set(progsdict_AngleTargDict, "360");
    // The bounds are recomputed after both writes, so they reflect the control mode and the target
    // together.
    page->setPrgLimits();
    expectBounds({
        {progsdict_TorqueMinDict, 0, 1.48},
        {progsdict_TorqueMaxDict, 0.02, 72},
        {progsdict_TorqueTargDict, 0.01, 1.49},
        {progsdict_StartAtValDict, 0.0, 1.49},
        {progsdict_DownshiftTorqueDict, 0, 1.49},
        {progsdict_AngleMinDict, 0, 359},
        {progsdict_AngleMaxDict, 361, 30100},
        {progsdict_AngleTargDict, 0, 30000},
        {progsdict_DownshiftAngleDict, std::nullopt, 359},
        {progsdict_RunningTorqueWindowAngleMaxDict, 1, 360},
        {progsdict_PreValAngleDict, 1, 360},
    });
}

TEST_F(Page, TheRunTimeSwitchSetsItsGroupOnlyWhenItsArrowSteps) {
    // Released off the arrow: no step, so nothing changes.
    releaseOff(el(progsdict_RunTimeOnOffDict).btnInc);
    EXPECT_EQ(text(progsdict_RunTimeOnOffDict), "Off");
    EXPECT_FALSE(enabled(progsdict_RunTimeDict));
    expectBounds({{progsdict_MaxTimeDict, 0.2, 20}});

    // A real step turns the switch On. This enables Run Time and rewrites Max Time's text as "20",
    // its pinned value.
    rightArrow(progsdict_RunTimeOnOffDict);
    EXPECT_EQ(text(progsdict_RunTimeOnOffDict), "On");
    EXPECT_TRUE(enabled(progsdict_RunTimeDict));
    EXPECT_EQ(text(progsdict_MaxTimeDict), "20");
    set(progsdict_RunTimeDict, "2.5");
    // With Run Time at 2.5, Max Time is pinned to 20 on both sides, Min Time may go up to 2.4 and
    // Prevailing Time up to 2.5.
    expectBounds({
        {progsdict_MaxTimeDict, 20, 20},
        {progsdict_MinTimeDict, 0, 2.4},
        {progsdict_PreValTimeDict, 0.1, 2.5},
        {progsdict_RunTimeDict, 0.1, 19.9},
    });
    // A load keeps the group of the program's own switch.
    page->setPrgLimits();
    expectBounds({{progsdict_MaxTimeDict, 20, 20}});

    // Turning the switch Off resets Run Time to "0.0", disables it and restores the earlier bounds
    // of Max, Min and Prevailing Time.
    leftArrow(progsdict_RunTimeOnOffDict);
    EXPECT_EQ(text(progsdict_RunTimeOnOffDict), "Off");
    EXPECT_EQ(text(progsdict_RunTimeDict), "0.0");
    EXPECT_FALSE(enabled(progsdict_RunTimeDict));
    expectBounds({{progsdict_MaxTimeDict, 0.2, 20}, {progsdict_MinTimeDict, 0, 19.8}, {progsdict_PreValTimeDict, 0.1, 19.9}});
}

// --- clamping --------------------------------------------------------------------------------

TEST_F(Page, ClampingUsesEachProgramsOwnRunTimeSwitchAndLeavesTheFieldsAlone) {
    // After this step the page shows Run Time On and 2.0. Program 3 is given its own switch Off
    // and program 4 its switch On, to show that clamping reads each program's stored switch and
    // not the page.
    rightArrow(progsdict_RunTimeOnOffDict);   // the page shows Run Time On
    set(progsdict_RunTimeDict, "2.0");

    store(3, progsdict_RunTimeOnOffDict, 0);
    store(3, progsdict_MinTimeDict, 5.0);
    store(3, progsdict_MaxTimeDict, 5.1);
    store(3, progsdict_PreValTimeDict, 8.0);
    store(4, progsdict_RunTimeOnOffDict, 1);
    store(4, progsdict_MaxTimeDict, 15.0);
    store(5, progsdict_RampDict, 5.0);
    store(5, progsdict_TorqueTargDict, 999999.0);
    store(1, progsdict_PreValAngleDict, 0);
    const std::string shownMin = text(progsdict_MinTimeDict);

    // Traced on the stored values: program 3 (switch off) has Min Time 5.0 → 0.0 and Max Time 5.1
    // → 20.0, while its Prevailing Time 8.0 stays. Program 4 (switch on) has Max Time 15 → 20.
    // Program 5 has Ramp 5.0 → 3.0 while its huge torque target is kept. Program 1's stored
    // Prevailing Angle 0 → 1.
    page->checkAllProgramsValuesWithLimits();

    EXPECT_EQ(stored(3, progsdict_MinTimeDict), Value(0.0));
    EXPECT_EQ(stored(3, progsdict_MaxTimeDict), Value(20.0));
    EXPECT_EQ(stored(3, progsdict_PreValTimeDict), Value(8.0));
    EXPECT_EQ(stored(4, progsdict_MaxTimeDict), Value(20.0));
    EXPECT_EQ(stored(5, progsdict_RampDict), Value(3.0));
    EXPECT_EQ(stored(5, progsdict_TorqueTargDict), Value(999999.0));
    // The shown program's stored value is clamped too, even though its widgets keep their texts.
    EXPECT_EQ(stored(1, progsdict_PreValAngleDict), Value(1));
    // Program 1 is the one shown: its fields are not touched.
    EXPECT_EQ(text(progsdict_MinTimeDict), shownMin);
    EXPECT_EQ(text(progsdict_RunTimeDict), "2.0");

    store(7, progsdict_RampDict, 0.1);
    // The argument is a zero-based position: 6 checks program 7, whose Ramp 0.1 comes up to 0.3.
    page->checkSinglePrgValuesWithLimits(6);
    EXPECT_EQ(stored(7, progsdict_RampDict), Value(0.3));
}

// --- program selection -----------------------------------------------------------------------

TEST_F(Page, ArrowsAtOneFiveAndSixtyFourLoadTheRightProgram) {
    // At 1, left: program 1 is saved, nothing is loaded.
    set(progsdict_DescProgDict, "first");
    // The selector is on no tab, so a plain click reaches it without revealing a tab.
    click(progSelNum()->btnDec);
    // Left at program 1 saves the page into program 1 but loads nothing; the typed description
    // stays on screen.
    EXPECT_EQ(stored(1, progsdict_DescProgDict), Value("first"));
    EXPECT_EQ(selector(), "1");
    EXPECT_EQ(page->shownProgram(), 1);
    EXPECT_EQ(text(progsdict_DescProgDict), "first");

    // At 5, left: program 5 saved, program 4 shown with its rules and limits.
    show(5);
    // Program 4 is prepared in the store before the move, so the load has to apply its Ramp switch
    // rule (Ramp enabled) and clamp its stored Ramp from 9.0 to 3.0.
    store(4, progsdict_RampOnOffDict, 1);
    store(4, progsdict_RampDict, 9.0);
    set(progsdict_DescProgDict, "fifth");
    click(progSelNum()->btnDec);
    EXPECT_EQ(stored(5, progsdict_DescProgDict), Value("fifth"));
    EXPECT_EQ(text(progsdict_DescProgDict), "Program 4");
    EXPECT_EQ(selector(), "4");
    EXPECT_EQ(page->shownProgram(), 4);
    EXPECT_TRUE(enabled(progsdict_RampDict));
    EXPECT_EQ(stored(4, progsdict_RampDict), Value(3.0));   // clamped after the load

    // At 5, right: program 6.
    show(5);
    click(progSelNum()->btnInc);
    EXPECT_EQ(text(progsdict_DescProgDict), "Program 6");
    EXPECT_EQ(selector(), "6");

    // At 64, right: saved, nothing loaded.
    show(64);
    set(progsdict_DescProgDict, "last");
    // Right at 64 saves program 64 and loads nothing, mirroring the left arrow at 1.
    click(progSelNum()->btnInc);
    EXPECT_EQ(stored(64, progsdict_DescProgDict), Value("last"));
    EXPECT_EQ(selector(), "64");
    EXPECT_EQ(page->shownProgram(), 64);
    EXPECT_EQ(text(progsdict_DescProgDict), "last");
}

TEST_F(Page, NoSaveWritesOneProgramsValuesIntoAnother) {
    show(5);
    set(progsdict_DescProgDict, "mine");

    // A release off the arrow: no step, no save, no load.
    releaseOff(progSelNum()->btnDec);
    // Program 5 still holds its default description, so the abandoned press saved nothing.
    EXPECT_EQ(stored(5, progsdict_DescProgDict), Value("Program 5"));
    EXPECT_EQ(page->shownProgram(), 5);
    EXPECT_EQ(selector(), "5");

    // A number typed and not confirmed, then an arrow: the page goes into the program it shows
    // and the arrow steps from there.
    progs_CurrentProgramUpdVar->set("7");
    click(progSelNum()->btnInc);
    EXPECT_EQ(stored(5, progsdict_DescProgDict), Value("mine"));
    EXPECT_EQ(stored(7, progsdict_DescProgDict), Value("Program 7"));
    EXPECT_EQ(text(progsdict_DescProgDict), "Program 6");
    EXPECT_EQ(selector(), "6");

    // Typed, then the upload's save: into the program shown, and the selector shows it again.
    set(progsdict_DescProgDict, "six");
    progs_CurrentProgramUpdVar->set("9");
    // SaveCurrent stores the page into the program shown (6), ignores the typed 9 and puts "6"
    // back in the selector.
    EXPECT_TRUE(page->SaveCurrent());
    EXPECT_EQ(stored(6, progsdict_DescProgDict), Value("six"));
    EXPECT_EQ(stored(9, progsdict_DescProgDict), Value("Program 9"));
    EXPECT_EQ(selector(), "6");

    // Typed, then the entry loses the focus: the number is dropped; the next focus-in saves
    // into the program shown.
    whileFocused([&] {
        focusOn(progSelNum()->widget);
        progs_CurrentProgramUpdVar->set("9");
        focusOn(page->progSelLbl->Label);
    });
    EXPECT_EQ(selector(), "6");
    set(progsdict_DescProgDict, "six again");
    // GetCurrentProg is then expected to store the page into program 6, with program 9 untouched.
    page->GetCurrentProg();
    EXPECT_EQ(stored(6, progsdict_DescProgDict), Value("six again"));
    EXPECT_EQ(stored(9, progsdict_DescProgDict), Value("Program 9"));
}

TEST_F(Page, ReturnRefusesWhatIsNoProgramNumberAndLoadsTheRest) {
    show(5);
    set(progsdict_DescProgDict, "unsaved");
    // Empty, zero, 65, letters and a fraction are each refused. Every time an ERROR box appears,
    // the selector returns to 5 and the unsaved description stays on the page.
    for (const char* bad : {"", "0", "65", "abc", "7.5"}) {
        // The boxes are cleared each round, so last() is the box from this round's Return.
        boxes->clear();
        whileFocused([&] {
            focusOn(progSelNum()->widget);
            progs_CurrentProgramUpdVar->set(bad);
            tk::call({"event", "generate", progSelNum()->widget, "<Return>"});
            tk::update();
        });
        SCOPED_TRACE(bad);
        ASSERT_TRUE(boxes->last());
        EXPECT_EQ(boxes->last()->kind, "error");
        EXPECT_EQ(boxes->last()->title, "ERROR");
        EXPECT_EQ(boxes->last()->text, INVALID_PROGRAM);
        EXPECT_EQ(selector(), "5");
        EXPECT_EQ(page->shownProgram(), 5);
        EXPECT_EQ(text(progsdict_DescProgDict), "unsaved");
    }

    boxes->clear();
    whileFocused([&] {
        focusOn(progSelNum()->widget);
        // A number padded with spaces is taken. The keypad's Enter key triggers the same handling
        // as Return, loading program 12 without a box.
        progs_CurrentProgramUpdVar->set(" 12 ");
        tk::call({"event", "generate", progSelNum()->widget, "<KP_Enter>"});
        tk::update();
    });
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_EQ(page->shownProgram(), 12);
    EXPECT_EQ(selector(), "12");
    EXPECT_EQ(text(progsdict_DescProgDict), "Program 12");
    // Entering the selector saved the page into the program shown before.
    EXPECT_EQ(stored(5, progsdict_DescProgDict), Value("unsaved"));
}

TEST_F(Page, SaveCurrentRefusesASelectorWithoutAProgramNumber) {
    progs_CurrentProgramUpdVar->set("abc");
    set(progsdict_DescProgDict, "never");
    // SaveCurrent answers false for a selector that holds no number. Its box is titled "Error",
    // unlike the "ERROR" of the Return path, and the selector text "abc" is left in place.
    EXPECT_FALSE(page->SaveCurrent());
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->title, "Error");
    EXPECT_EQ(boxes->last()->text, "Invalid Program Number. Save Current Program failed.");
    EXPECT_EQ(selector(), "abc");
    // Program 1's stored description is still the default, so nothing was saved.
    EXPECT_EQ(stored(1, progsdict_DescProgDict), Value("Program 1"));
}

TEST_F(Page, TheKeypadPopupSavesOnOpeningAndLoadsOnOk) {
    show(5);
    set(progsdict_DescProgDict, "five");
    // Opening the keypad saves the page into the program shown, so "five" is stored before any key
    // is pressed.
    click(page->btnKeyboard);
    tk::update();
    ASSERT_FALSE(page->prgSelPopup.empty());
    ASSERT_TRUE(tk::exists(page->prgSelPopup));
    EXPECT_EQ(stored(5, progsdict_DescProgDict), Value("five"));
    EXPECT_EQ(tk::call({"wm", "title", page->prgSelPopup}), "Select Program");
    // While the popup is open it holds the grab, so only it takes pointer input.
    EXPECT_EQ(tk::call({"grab", "current"}), page->prgSelPopup);

    // Clicks every numpad key whose char_ equals ch. The key text is written straight into the
    // selector, as the "12" check shows.
    auto key = [this](const char* ch) {
        for (const auto& r : page->prgSelKeyboard->numpadKeys)
            for (const auto& k : r)
                if (k->char_ == ch) click(k->key);
    };
    click(page->prgSelKeyboard->entry);
    key("1");
    key("2");
    EXPECT_EQ(selector(), "12");
    const std::string ok = page->prgSelKeyboard->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key;
    // OK destroys the popup (its button no longer exists), loads 12 and releases the grab.
    click(ok);
    EXPECT_FALSE(tk::exists(ok));
    EXPECT_EQ(page->shownProgram(), 12);
    EXPECT_EQ(text(progsdict_DescProgDict), "Program 12");
    EXPECT_EQ(tk::call({"grab", "current"}), "");

    // Esc: the number typed goes, nothing is loaded.
    click(page->btnKeyboard);
    tk::update();
    click(page->prgSelKeyboard->entry);
    key("3");
    EXPECT_EQ(selector(), "3");
    click(page->prgSelKeyboard->specialNumpadKeys[keyboard_ESC_NUMPAD_IND]->key);
    // prgSelPopup may be cleared once the popup closes. When it is empty, the check falls back to
    // a path this test never creates, so it passes either way.
    EXPECT_FALSE(tk::exists(page->prgSelPopup.empty() ? std::string(".none") : page->prgSelPopup));
    // Esc drops the typed 3 and puts back 12, the number shown before the keypad opened.
    EXPECT_EQ(selector(), "12");
    EXPECT_EQ(page->shownProgram(), 12);

    // Ok with a number out of range: the box, the shown number back, the popup closed.
    click(page->btnKeyboard);
    tk::update();
    const std::string popup = page->prgSelPopup;
    click(page->prgSelKeyboard->entry);
    key("9");
    key("9");
    boxes->clear();
    // 99 is out of range: OK shows the ERROR box, restores "12", closes the popup and releases the
    // grab.
    click(page->prgSelKeyboard->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key);
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->title, "ERROR");
    EXPECT_EQ(selector(), "12");
    EXPECT_FALSE(tk::exists(popup));
    EXPECT_EQ(tk::call({"grab", "current"}), "");
}

// A program number the program sets while the keypad is open (a download showing its programs,
// say) ends the keypad's edit there: Esc gives that number back, not the one from before the
// keypad, and takes back only what the operator pressed or typed after it. Also when the program
// sets the very text the keypad shows. Without it, the operator's keys and typing alone go.
TEST_F(Page, ANumberTheProgramSetsWhileTheKeypadIsOpenSurvivesEsc) {
    struct Case {
        const char* what;
        const char* before;        // keys pressed before the program's write ("" for none)
        const char* programSets;   // nullptr: the program writes nothing
        const char* after;         // keys pressed after it; "|x" types x into the keypad's entry
        const char* shownAfter;    // the keypad's text before Esc
        const char* afterEsc;
    };
    // Traced cases. Keys 1, then the program writes 7, then key 2: the keypad shows "72" and Esc
    // gives back 7. Key 1, then the program writes 1, then key 2: "12", and Esc gives 1. With no
    // program write, key 1 and typed 3 show "13", and Esc gives the original 5.
    for (const Case& c : {Case{"a number, then a key", "1", "7", "2", "72", "7"},
                          Case{"the text shown, then a key", "1", "1", "2", "12", "1"},
                          Case{"a number, then typed into the entry", "", "7", "|3", "73", "7"},
                          Case{"nothing: keys and typing are the operator's", "1", nullptr, "|3", "13", "5"}}) {
        SCOPED_TRACE(c.what);
        show(5);
        click(page->btnKeyboard);
        tk::update();
        ASSERT_TRUE(tk::exists(page->prgSelPopup));
        const std::string popup = page->prgSelPopup;
        const keyboard_KeyBoard& pad = *page->prgSelKeyboard;
        auto operatorEdits = [&](std::string keys) {
            if (!keys.empty() && keys[0] == '|') {
                // Inserts straight into the keypad's entry, as typing would, instead of clicking
                // keys.
                tk::call({pad.entry, "insert", "end", keys.substr(1)});
                return;
            }
            for (char ch : keys)
                for (const auto& r : pad.numpadKeys)
                    for (const auto& k : r)
                        if (k->char_ == std::string(1, ch)) click(k->key);
        };
        if (*c.before) {
            click(pad.entry);   // empties it
            operatorEdits(c.before);
        }
        // This write goes through the shared holder from outside the keypad, as another part of
        // the program would.
        if (c.programSets) progs_CurrentProgramUpdVar->set(c.programSets);
        operatorEdits(c.after);
        EXPECT_EQ(selector(), c.shownAfter);
        click(pad.specialNumpadKeys[keyboard_ESC_NUMPAD_IND]->key);
        EXPECT_FALSE(tk::exists(popup));
        EXPECT_EQ(tk::call({"grab", "current"}), "");
        EXPECT_EQ(selector(), c.afterEsc);
        EXPECT_EQ(page->shownProgram(), 5);
    }

    // The selector's holder outlives a page that goes with its keypad open: its writes still work.
    click(page->btnKeyboard);
    ASSERT_TRUE(tk::exists(page->prgSelPopup));
    // A copy of the shared holder pointer keeps the holder alive after the page is destroyed with
    // its keypad still open.
    const tk::HolderPtr holder = progs_CurrentProgramUpdVar;
    page.reset();
    // Writing to the holder after the page is gone must not throw, and the value must read back.
    EXPECT_NO_THROW(holder->set("9"));
    EXPECT_EQ(holder->get(), "9");
}

namespace {

// The page's window as a window manager frames it (CMakeLists.txt runs these under openbox too).
class PageOnScreen : public Page {
protected:
    void SetUp() override {
        Page::SetUp();
        // A fatal failure in SetUp means the test body does not run, so no position is checked on
        // a window that never showed.
        ASSERT_TRUE(shownFramed(top));
    }
    // Waits until top-level `window` is shown, and framed where a window manager runs.
    static bool shownFramed(const std::string& window) {
        // A non-empty AXION_TEST_WM means a window manager runs. Then the window must also have a
        // frame different from the default WindowFrame before it counts as shown.
        const char* wm = std::getenv("AXION_TEST_WM");
        const bool framedWanted = wm && *wm;
        // Polls for up to five seconds and returns false if the window never maps (or never gets
        // framed); a final update lets its geometry settle.
        const bool shown = gui::pump_until(
            [&] {
                return tk::call({"winfo", "ismapped", window}) == "1" &&
                       (!framedWanted || tk::frame_of(window) != tk::WindowFrame{});
            },
            std::chrono::seconds(5));
        tk::update();
        return shown;
    }
    // Evaluates a Tcl command and narrows its integer result.
    static int number(const tk::Args& words) { return static_cast<int>(tk::eval(words).as_int()); }
};

} // namespace

// The program-selection keypad stands a third of the page's window's width and height from the
// corner of its frame, as every window the tool places stands from its owner's frame; placed
// from where the window's contents start, it would stand lower and further right by the frame.
TEST_F(PageOnScreen, TheKeypadStandsFromItsWindowsFrame) {
    // Under the geometry set in SetUp, the frame corner is at (30, 30).
    const auto [tx, ty] = tk::frame_corner(top);
    ASSERT_EQ(std::pair(tx, ty), (std::pair{30, 30}));
    const int w = number({"winfo", "width", top}), h = number({"winfo", "height", top});
    click(page->btnKeyboard);
    tk::update();
    ASSERT_TRUE(tk::exists(page->prgSelPopup));
    const std::string popup = page->prgSelPopup;
    ASSERT_TRUE(shownFramed(popup));
    const tk::WindowFrame f = tk::frame_of(popup);
    // Expected position: the owner's frame corner plus a third of its width and height, with the
    // popup's own size, moved by inside_screen so it fits the screen given the popup's frame.
    const tk::ScreenRect want =
        tk::inside_screen({tx + w / 3, ty + h / 3, number({"winfo", "width", popup}), number({"winfo", "height", popup})},
                          number({"winfo", "screenwidth", top}), number({"winfo", "screenheight", top}), f);
    EXPECT_EQ(tk::frame_corner(popup), (std::pair{want.x, want.y}));
    click(page->prgSelKeyboard->specialNumpadKeys[keyboard_ESC_NUMPAD_IND]->key);
    EXPECT_FALSE(tk::exists(popup));
}

TEST_F(Page, AFieldThatCannotBeStoredStopsTheKeypadAndTheArrowsWithABox) {
    show(4);
    set(progsdict_DescProgDict, "four");
    set(progsdict_TorqueMaxDict, "1.5x");
    // The unparsable Torque Max text is named in the message together with the field's caption.
    const std::string expected = "Invalid value \"1.5x\" for \"Torque Max\". Save Current Program failed.";
    // Each of the three buttons must stop before its save: exactly one Error box, no popup or
    // grab, and the program shown, the selector and the store all unchanged.
    for (const std::string& button : {page->btnKeyboard, progSelNum()->btnInc, progSelNum()->btnDec}) {
        SCOPED_TRACE(button);
        boxes->clear();
        click(button);
        ASSERT_EQ(boxes->shown().size(), 1u);
        EXPECT_EQ(boxes->shown()[0].kind, "error");
        EXPECT_EQ(boxes->shown()[0].title, "Error");
        EXPECT_EQ(boxes->shown()[0].text, expected);
        // No popup holds the grab; the page and the store stay as they were.
        EXPECT_TRUE(page->prgSelPopup.empty() || !tk::exists(page->prgSelPopup));
        EXPECT_EQ(tk::call({"grab", "current"}), "");
        EXPECT_EQ(page->shownProgram(), 4);
        EXPECT_EQ(selector(), "4");
        EXPECT_EQ(stored(4, progsdict_DescProgDict), Value("Program 4"));
        // The stored Torque Max keeps the value it had before the bad text was typed.
        EXPECT_DOUBLE_EQ(stored(4, progsdict_TorqueMaxDict).as_double(), 15000.0);
    }
    boxes->clear();
    // SaveCurrent refuses with the same message and answers false.
    EXPECT_FALSE(page->SaveCurrent());
    EXPECT_EQ(boxes->last()->text, expected);

    // Put right, the keypad opens, and its Esc and Ok work and hand the grab back.
    set(progsdict_TorqueMaxDict, "1.6");
    click(page->btnKeyboard);
    ASSERT_TRUE(tk::exists(page->prgSelPopup));
    EXPECT_EQ(tk::call({"grab", "current"}), page->prgSelPopup);
    // Once the field is valid, opening the keypad saves the description into program 4.
    EXPECT_EQ(stored(4, progsdict_DescProgDict), Value("four"));
    click(page->prgSelKeyboard->specialNumpadKeys[keyboard_ESC_NUMPAD_IND]->key);
    EXPECT_EQ(tk::call({"grab", "current"}), "");
    EXPECT_EQ(page->shownProgram(), 4);
}

TEST_F(Page, ATextWithACharacterNoByteCanCarryIsRefusedNotSentAsAQuestionMark) {
    show(4);
    set(progsdict_DescProgDict, "Nut ");
    // A euro sign (U+20AC) typed into the description: beyond the one byte per character the
    // controller holds.
    tk::call({"eval", "append " + el(progsdict_DescProgDict).updateVar->name() + " [format %c 8364]"});
    boxes->clear();
    // The save is refused instead of storing a substituted character, and program 4 keeps its
    // default description.
    EXPECT_FALSE(page->SaveCurrent());
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->title, "Error");
    // The box shows the text as typed (UTF-8), not a question mark.
    EXPECT_EQ(boxes->last()->text.rfind("Invalid value \"Nut \xE2\x82\xAC\" for \"Description\"", 0), 0u)
        << boxes->last()->text;
    EXPECT_NE(boxes->last()->text.find("a character the controller cannot hold"), std::string::npos);
    EXPECT_EQ(stored(4, progsdict_DescProgDict), Value("Program 4"));
    // Latin-1 accents are bytes the controller holds: stored as typed.
    set(progsdict_DescProgDict, "Vis \xE9" "crou");
    EXPECT_TRUE(page->SaveCurrent());
    EXPECT_EQ(stored(4, progsdict_DescProgDict), Value("Vis \xE9" "crou"));
}

TEST_F(Page, TheSpaceKeyOnAnArrowRunsThePageRulesAndTheSelectorsSaveAndLoad) {
    // Focuses the button and sends a space press and release, then waits 150 ms so the button's
    // 100 ms pressed display ends and its command runs.
    auto space = [this](const std::string& w) {
        reveal(w);
        focusOn(w);
        tk::call({"event", "generate", w, "<KeyPress-space>"});
        tk::call({"event", "generate", w, "<KeyRelease-space>"});
        // The button shows itself pressed for 100 ms, then runs its command.
        tk::call({"after", 150});
        tk::update();
    };
    // The selector: the program shown is saved, the next one shown with the selector.
    whileFocused([&] {
        // Both the load and the space key run inside whileFocused, so the focus the key needs is
        // held throughout.
        show(2);
        set(progsdict_DescProgDict, "two");
        space(progSelNum()->btnInc);
    });
    EXPECT_EQ(page->shownProgram(), 3);
    EXPECT_EQ(selector(), "3");
    EXPECT_EQ(text(progsdict_DescProgDict), "Program 3");
    // The space key on the right arrow saved "two" into program 2 before moving to 3; stepping
    // back from 3 then shows that saved text.
    EXPECT_EQ(stored(2, progsdict_DescProgDict), Value("two"));
    whileFocused([&] {
        show(3);
        space(progSelNum()->btnDec);
    });
    EXPECT_EQ(selector(), "2");
    EXPECT_EQ(text(progsdict_DescProgDict), "two");

    // The control mode: the torque target is greyed with "Angle Control", and back.
    whileFocused([&] {
        set(progsdict_TAControlDict, "Torque Control");
        // The rule runs after the text is written, so the widget states match "Torque Control"
        // before the arrow steps.
        page->manageWdgWithTAControl();
        space(el(progsdict_TAControlDict).btnInc);
    });
    EXPECT_EQ(text(progsdict_TAControlDict), "Angle Control");
    EXPECT_FALSE(enabled(progsdict_TorqueTargDict));
    EXPECT_TRUE(enabled(progsdict_AngleTargDict));
    whileFocused([&] {
        set(progsdict_TAControlDict, "Angle Control");
        page->manageWdgWithTAControl();
        space(el(progsdict_TAControlDict).btnDec);
    });
    EXPECT_EQ(text(progsdict_TAControlDict), "Torque Control");
    EXPECT_TRUE(enabled(progsdict_TorqueTargDict));

    // A switch: its field follows.
    whileFocused([&] {
        set(progsdict_RampOnOffDict, "Off");
        // Same pattern for a switch: its rule runs after the text is set to "Off", before stepping
        // it On.
        page->manageWdgWithOnOff();
        space(el(progsdict_RampOnOffDict).btnInc);
    });
    EXPECT_EQ(text(progsdict_RampOnOffDict), "On");
    EXPECT_TRUE(enabled(progsdict_RampDict));
}

TEST_F(Page, TheTextKeyboardFitsA1600PixelScreenInTheFontsItAsksFor) {
    // The fonts the windows name resolve to metric-compatible faces, so their sizes hold.
    EXPECT_EQ(tk::call({"font", "actual", "Calibri 12", "-family"}), "Carlito");
    EXPECT_EQ(tk::call({"font", "actual", std::vector<std::string>{"Courier New", "10"}, "-family"}),
              "Liberation Mono");
    bgui_GuiElement& desc = el(progsdict_DescProgDict);
    reveal(desc.btnKeyboard);
    click(desc.btnKeyboard);
    ASSERT_TRUE(!desc.popup.empty() && tk::exists(desc.popup));
    tk::update();
    // The keyboard's requested width must fit a 1600-pixel screen.
    EXPECT_LE(tk::eval({"winfo", "reqwidth", desc.popup}).as_int(), 1600);
    // Esc on the special-characters row closes the keyboard and hands the grab back.
    click(desc.keyboard->rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND][keyboard_ESC_QWERTY_IND]->key);
    EXPECT_EQ(tk::call({"grab", "current"}), "");
}

// --- switch, control-mode and mode rules -------------------------------------------------------

TEST_F(Page, ModeRuleTableThroughTheArrows) {
    struct Case {
        guiElementDictPtr selector;
        const char* from;
        bool right;
        const char* to;
        std::vector<std::pair<guiElementDictPtr, bool>> fields;
    };
    // The cases show the arrows do not wrap. Prevailing at "Off" stays "Off" going right and
    // PreTight at "Time" stays "Time" going left. Downshift runs Angle, Torque, Off from left to
    // right. Angle Start goes from Ext Input (CN3) left to Lever, then to Threshold.
    const std::vector<Case> cases{
        {progsdict_PrevalingModeDict, "Off", true, "Off",
         {{progsdict_PreValTimeDict, false}, {progsdict_PreValAngleDict, false}}},
        {progsdict_PrevalingModeDict, "Off", false, "Angle",
         {{progsdict_PreValTimeDict, false}, {progsdict_PreValAngleDict, true}}},
        {progsdict_PreTightModeDict, "Time", false, "Time",
         {{progsdict_PreTightTimeDict, true}, {progsdict_PreTightAngleDict, false}}},
        {progsdict_AutoRevModeDict, "Time", true, "Angle",
         {{progsdict_AutoRevTimeDict, false}, {progsdict_AutoRevAngleDict, true}, {progsdict_AutoRevDelayDict, true}}},
        {progsdict_RunningTorqueModeDict, "Off", true, "Time - Avg - Compensate",
         {{progsdict_RunningTorqueWindowMinTimeDict, true}, {progsdict_RunningTorqueWindowMaxTimeDict, true},
          {progsdict_RunningTorqueWindowAngleMinDict, false}, {progsdict_RunningTorqueWindowAngleMaxDict, false},
          {progsdict_RunningTorqueMinDict, true}, {progsdict_RunningTorqueMaxDict, true}}},
        {progsdict_RunningTorqueModeDict, "Time - Avg - Compensate", false, "Off",
         {{progsdict_RunningTorqueWindowMinTimeDict, false}, {progsdict_RunningTorqueMinDict, false},
          {progsdict_RunningTorqueMaxDict, false}}},
        {progsdict_RunningTorqueModeDict, "Time - Peak - Compensate", true, "Angle - Avg - Compensate",
         {{progsdict_RunningTorqueWindowMinTimeDict, false}, {progsdict_RunningTorqueWindowAngleMinDict, true},
          {progsdict_RunningTorqueWindowAngleMaxDict, true}, {progsdict_RunningTorqueMinDict, true}}},
        {progsdict_RunningTorqueModeDict, "Angle - Peak - Compensate", true, "Angle - Peak - Compensate",
         {{progsdict_RunningTorqueWindowMaxTimeDict, false}, {progsdict_RunningTorqueWindowAngleMaxDict, true},
          {progsdict_RunningTorqueMaxDict, true}}},
        {progsdict_DownshiftModeDict, "Torque", false, "Angle",
         {{progsdict_DownshiftAngleDict, true}, {progsdict_DownshiftSpeedDict, true}, {progsdict_DownshiftTorqueDict, false}}},
        {progsdict_DownshiftModeDict, "Torque", true, "Off",
         {{progsdict_DownshiftAngleDict, false}, {progsdict_DownshiftSpeedDict, false}, {progsdict_DownshiftTorqueDict, false}}},
        {progsdict_DownshiftModeDict, "Off", false, "Torque",
         {{progsdict_DownshiftAngleDict, false}, {progsdict_DownshiftSpeedDict, true}, {progsdict_DownshiftTorqueDict, true}}},
        {progsdict_AngleStartModeDict, "Ext Input (CN3)", false, "Lever", {{progsdict_StartAtValDict, false}}},
        {progsdict_AngleStartModeDict, "Lever", false, "Threshold", {{progsdict_StartAtValDict, true}}},
        {progsdict_AngleStartModeDict, "Threshold", true, "Lever", {{progsdict_StartAtValDict, false}}},
    };
    for (const Case& c : cases) {
        set(c.selector, c.from);
        page->manageWdgWithMode();
        page->manageWdgWithAngleStartMode();
        // Records the first governed field's text to show afterwards that the mode rules only
        // enable and disable fields.
        const std::string value = text(c.fields.front().first);
        if (c.right) rightArrow(c.selector);
        else leftArrow(c.selector);
        SCOPED_TRACE(c.selector->r_wdgName() + " from " + c.from);
        EXPECT_EQ(text(c.selector), c.to);
        for (const auto& [f, on] : c.fields) EXPECT_EQ(enabled(f), on) << f->r_wdgName();
        EXPECT_EQ(text(c.fields.front().first), value);   // no rule writes a value
    }

    // Under Angle Control the running-torque arrows are disabled: a release changes nothing.
    set(progsdict_RunningTorqueModeDict, "Off");
    set(progsdict_TAControlDict, "Angle Control");
    // Angle Control disables the running-torque mode arrows, so the right arrow's press does
    // nothing and the window field stays disabled.
    page->manageWdgWithTAControl();
    page->manageWdgWithMode();
    rightArrow(progsdict_RunningTorqueModeDict);
    EXPECT_EQ(text(progsdict_RunningTorqueModeDict), "Off");
    EXPECT_FALSE(enabled(progsdict_RunningTorqueWindowMinTimeDict));
}

TEST_F(Page, SwitchRuleTableThroughTheArrows) {
    set(progsdict_RampOnOffDict, "Off");
    set(progsdict_RampDict, "1.5");
    // Switching On keeps the field's own value (1.5). Switching Off resets it to 0.3 and disables
    // it.
    rightArrow(progsdict_RampOnOffDict);
    EXPECT_EQ(text(progsdict_RampOnOffDict), "On");
    EXPECT_TRUE(enabled(progsdict_RampDict));
    EXPECT_EQ(text(progsdict_RampDict), "1.5");
    leftArrow(progsdict_RampOnOffDict);
    EXPECT_FALSE(enabled(progsdict_RampDict));
    EXPECT_EQ(text(progsdict_RampDict), "0.3");
    set(progsdict_RampDict, "2.0");
    leftArrow(progsdict_RampOnOffDict);   // already "Off": the field is written again
    EXPECT_EQ(text(progsdict_RampDict), "0.3");

    // Released off the arrow: neither the switch nor its field moves.
    releaseOff(el(progsdict_RampOnOffDict).btnInc);
    EXPECT_EQ(text(progsdict_RampOnOffDict), "Off");
    EXPECT_FALSE(enabled(progsdict_RampDict));

    struct Case {
        guiElementDictPtr onOff, governed;
        const char* offText;   // null: the value stays
    };
    // offText is the text a field is reset to when its switch goes Off; null means the field keeps
    // its value. Min Time goes to "0.0", Max Time to "20.0", and the socket and serial-print
    // fields keep theirs.
    for (const Case& c : std::vector<Case>{{progsdict_MinTimeOnOffDict, progsdict_MinTimeDict, "0.0"},
                                           {progsdict_MaxTimeOnOffDict, progsdict_MaxTimeDict, "20.0"},
                                           {progsdict_ZOCKOnOffDict, progsdict_PrgSocketDict, nullptr},
                                           {progsdict_SerialPrintOnOffDict, progsdict_SerialPrintValDict, nullptr}}) {
        SCOPED_TRACE(c.onOff->r_wdgName());
        rightArrow(c.onOff);
        EXPECT_TRUE(enabled(c.governed));
        // Stepping the governed field once makes its kept value the operator's, not a default that
        // would match anyway.
        rightArrow(c.governed);
        const std::string value = text(c.governed);
        leftArrow(c.onOff);
        EXPECT_EQ(text(c.onOff), "Off");
        EXPECT_FALSE(enabled(c.governed));
        EXPECT_EQ(text(c.governed), c.offText ? std::string(c.offText) : value);
    }

    // From the texts: anything but exactly "On" is off.
    set(progsdict_SerialPrintOnOffDict, "");
    set(progsdict_RampOnOffDict, "On");
    page->manageWdgWithOnOff();
    EXPECT_FALSE(enabled(progsdict_SerialPrintValDict));
    EXPECT_TRUE(enabled(progsdict_RampDict));
}

TEST_F(Page, ControlModeArrowsSetTheTargetsTheRunningTorqueAndTheLimits) {
    set(progsdict_RunningTorqueModeDict, "Time - Avg - Compensate");
    page->manageWdgWithMode();
    set(progsdict_StartAtValDict, "1.6");   // above Torque Max - 0.01 once Angle Control bounds it

    // Angle Control swaps which target is enabled, bounds Start At by Torque Max less 0.01 (1.6
    // becomes 1.49), and shows Torque Max as "1.5".
    rightArrow(progsdict_TAControlDict);
    EXPECT_EQ(text(progsdict_TAControlDict), "Angle Control");
    EXPECT_EQ(text(progsdict_RunningTorqueModeDict), "Off");
    EXPECT_FALSE(enabled(progsdict_RunningTorqueModeDict));
    EXPECT_FALSE(enabled(progsdict_RunningTorqueWindowMinTimeDict));
    EXPECT_TRUE(enabled(progsdict_AngleTargDict));
    EXPECT_FALSE(enabled(progsdict_TorqueTargDict));
    EXPECT_EQ(text(progsdict_StartAtValDict), "1.49");   // re-evaluated against the new bounds
    EXPECT_EQ(text(progsdict_TorqueMaxDict), "1.5");
    // The prevailing angle's upper bound follows the angle target, the same reference that gave
    // 360 for a target of 360 in BoundsUnderAngleControl.
    expectBounds({{progsdict_PreValAngleDict, 1, 0}});

    // Back to Torque Control, running torque is enabled again but keeps "Off".
    leftArrow(progsdict_TAControlDict);
    EXPECT_EQ(text(progsdict_TAControlDict), "Torque Control");
    EXPECT_TRUE(enabled(progsdict_RunningTorqueModeDict));
    EXPECT_EQ(text(progsdict_RunningTorqueModeDict), "Off");
    EXPECT_TRUE(enabled(progsdict_TorqueTargDict));
    EXPECT_FALSE(enabled(progsdict_AngleTargDict));
    expectBounds({{progsdict_PreValAngleDict, 1, 30000}});
}

TEST_F(Page, TheTimeArrowsCarryTheTargetHandlerWhichLeavesThemAlone) {
    rightArrow(progsdict_MaxTimeOnOffDict);
    // Max Time steps from 20.0 to 19.0 while Torque Target stays 0.5: the handler attached to the
    // time arrows changes no target.
    leftArrow(progsdict_MaxTimeDict);
    EXPECT_EQ(text(progsdict_MaxTimeDict), "19.0");
    EXPECT_EQ(text(progsdict_TorqueTargDict), "0.5");

    // Written for the torque and angle limits: Torque Max stepping down onto the target.
    set(progsdict_TorqueMaxDict, "0.5");
    // A hand-built event whose widget is Torque Max's left arrow drives clampTargetsOnLmitsChange
    // directly.
    bgui_Event e;
    e.widget = el(progsdict_TorqueMaxDict).btnDec;
    page->clampTargetsOnLmitsChange(e);
    // With Torque Max at 0.5 the target is pushed down to 0.4, and the new value is written into
    // program 1's store as 4000.0.
    EXPECT_EQ(text(progsdict_TorqueTargDict), "0.4");
    EXPECT_DOUBLE_EQ(stored(1, progsdict_TorqueTargDict).as_double(), 4000.0);
}

// --- labels and workers ----------------------------------------------------------------------

TEST_F(Page, RulesLimitsClampsAndLabelsRunFromAWorker) {
    store(2, progsdict_RampDict, 9.0);
    set(progsdict_AngleStartModeDict, "Lever");
    // The worker records any exception and sets done; the main thread pumps events until done, so
    // the page's Tk work can run while the worker waits on it.
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            progs_TorqueLimitInd = 3;
            page->manageWdgWithOnOff();
            page->manageWdgWithTAControl();
            page->manageWdgWithMode();
            page->manageWdgWithAngleStartMode();
            page->setPrgLimits();
            page->checkAllProgramsValuesWithLimits();
            page->updateTorqueLabelsWithUnit();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    // pump_until must see done before the join; joining first would leave the main thread blocked
    // and unable to pump.
    ASSERT_TRUE(gui::pump_until([&] { return done.load(); }));
    worker.join();
    ASSERT_FALSE(failure);
    EXPECT_FALSE(enabled(progsdict_StartAtValDict));
    // The worker's clamp pass reached program 2's stored Ramp, 9.0 → 3.0.
    EXPECT_EQ(stored(2, progsdict_RampDict), Value(3.0));
    expectBounds({{progsdict_TorqueMaxDict, 0.51, 101.96133965871273}});
    EXPECT_EQ(el(progsdict_TorqueTargDict).labelTxtVar->get(), "Torque Target [ozf.in]");
    // Captions of indented fields keep their three leading spaces when the unit changes.
    EXPECT_EQ(el(progsdict_StartAtValDict).labelTxtVar->get(), "   Starting At Value [ozf.in]");
    EXPECT_EQ(el(progsdict_RunningTorqueMaxDict).labelTxtVar->get(), "   RT Torque Max [ozf.in]");

    progs_TorqueLimitInd = 0;
    // Running the relabel twice must still give one unit suffix, not two.
    page->updateTorqueLabelsWithUnit();
    page->updateTorqueLabelsWithUnit();
    EXPECT_EQ(el(progsdict_DownshiftTorqueDict).labelTxtVar->get(), "   Downshift Torque [cNm]");
    EXPECT_EQ(el(progsdict_RevTorqueDict).labelTxtVar->get(), "Reverse Torque [cNm]");
}

TEST_F(Page, BarcodeAndSocketChecks) {
    // No duplicates at start. Two programs with the same barcode "A1" are both reported, by
    // program number in ascending order.
    EXPECT_TRUE(page->PrgBarcode_Check().empty());
    store(3, progsdict_PrgBarCodeDict, "A1");
    store(7, progsdict_PrgBarCodeDict, "A1");
    EXPECT_EQ(page->PrgBarcode_Check(), (std::vector<int>{3, 7}));
    // With only barcodes changed, the socket check reports nothing.
    EXPECT_TRUE(page->PrgSocket_Check().empty());
}
