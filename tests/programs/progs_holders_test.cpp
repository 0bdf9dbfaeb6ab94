// The program store against the catalogue's value holders (Tk variables): building the programs,
// loading one into the holders, saving the holders back, the warning of a faulty load, the change
// mark of torque fields, the torque labels and a load and save made from a worker thread.
#include "programs/progs_checks.hpp"
#include "programs/progs_store.hpp"

#include "catalogues/progs_dict.hpp"
#include "support/gui_fixture.hpp"
#include "toolkit/bgui.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using axion::Value;

namespace {

// Tests how the program store moves values between its 64 programs and the catalogue's per-row
// value holders. The constants are row indexes shared by each program's values array and by
// progsdict_Dictionaries. LoadAllValues writes a stored program into the holders as text in the
// torque unit chosen by progs_TorqueLimitInd. SaveAllValues and SaveValue read holder texts back
// into the stored values. The fixture rebuilds every program before and after each test, so each
// test starts from holders showing catalogue defaults. The last two tests make these calls from a
// worker thread while the GUI thread handles events.
constexpr int kTorqueTarg = 0, kTorqueMax = 1, kAngleTarg = 3, kAngleMax = 4, kSpeed = 7;
constexpr int kDownshiftMode = 11, kBarCode = 43, kScrews = 45, kDesc = 46;

class ProgsHolders : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The catalogue and its holders must exist before progs_ResetPrograms, because the first
        // test shows that programs are built from the texts the holders show.
        progsdict_InitModule();
        // Unit index 0 is the [cNm] unit. Setting it before the rebuild makes every test start in
        // the same unit.
        progs_TorqueLimitInd = 0;
        progs_ResetPrograms();
    }
    void TearDown() override {
        progs_ResetPrograms();
        progs_TorqueLimitInd = 0;
        // Dropping the selector holder makes progs_CurrentProgram return nullptr again, as the
        // first test expects.
        progs_CurrentProgramUpdVar.reset();
        GuiTest::TearDown();
    }
    // This is the same holder that LoadAllValues writes and SaveAllValues reads for that row.
    static tk::HolderPtr holder(int row) { return progsdict_Dictionaries[row]->updateVar; }
    static std::string shown(int row) { return holder(row)->get(); }
    // An empty span hands no GUI elements to the save, so no element's change mark is touched. The
    // result is progs_SaveValueOk or a row number, as the save tests below show.
    static int saveAll(progs_ProgData& p) { return p.SaveAllValues(std::span<bgui_GuiElement* const>()); }
};

TEST_F(ProgsHolders, ProgramsAreBuiltFromWhatTheHoldersShow) {
    // The programs are held in order, so program n sits at index n - 1.
    ASSERT_EQ(progs_Programs.size(), 64u);
    for (int n = 1; n <= 64; ++n) EXPECT_EQ(progs_Programs[n - 1]->progNumber, n);
    EXPECT_EQ(progs_CurrentProgram(), nullptr);   // no selector yet
    // A freshly built program holds the default texts converted to stored form. The default Torque
    // Target is stored as 5000.0 and the default Torque Max as 15000.0.
    auto v = progs_Program(7).valuesArray();
    EXPECT_EQ(v[kDesc], Value("Program 7"));
    EXPECT_EQ(v[kScrews], Value(7));
    EXPECT_EQ(v[kTorqueTarg].as_double(), 5000.0);
    EXPECT_EQ(v[kTorqueMax].as_double(), 15000.0);

    // A program built after a holder changes reads the new text. In unit 0 a torque text is
    // multiplied by 10000, so "0.8" is stored as 8000.0.
    holder(kTorqueTarg)->set("0.8");
    holder(kSpeed)->set("500");
    progs_ProgData p(3);
    EXPECT_EQ(p.value(kTorqueTarg).as_double(), 8000.0);
    EXPECT_EQ(p.value(kSpeed), Value(500));
}

TEST_F(ProgsHolders, ALoadShowsTheStoredProgramInTheShownUnit) {
    auto& p = progs_Program(5);
    // 5699.999999999999 / 10000 is 0.5699999…, which is shown as "0.57". The shown text is rounded
    // to two decimals, not cut off (cutting would give "0.56").
    p.setValue(kTorqueTarg, Value(5699.999999999999));
    // 5000.0 is shown as "0.5", so trailing zeros are dropped.
    p.setValue(kTorqueMax, Value(5000.0));
    // The code is NUL-padded to 16 bytes as a download leaves it; the holder shows it without the
    // NULs.
    p.setValue(kBarCode, Value(std::string("LOT 4\0\0\0\0\0\0\0\0\0\0\0", 16)));
    // Downshift mode 1 is shown as "Torque". Elsewhere in this file 0 shows "Angle" and 2 shows
    // "Off".
    p.setValue(kDownshiftMode, Value(1));
    p.LoadAllValues();
    EXPECT_EQ(shown(kTorqueTarg), "0.57");
    EXPECT_EQ(shown(kTorqueMax), "0.5");
    EXPECT_EQ(shown(kBarCode), "LOT 4");
    EXPECT_EQ(shown(kDownshiftMode), "Torque");
    EXPECT_EQ(shown(kDesc), "Program 5");
    EXPECT_EQ(shown(kScrews), "5");
    // A load also records which program the page now shows.
    EXPECT_EQ(progs_ShownProgram(), 5);

    // Unit 1 is kgf.cm. The stored 5000.0 is 0.5 cNm, and 0.5 × 0.10197 = 0.050985, which is shown
    // as "0.05".
    progs_TorqueLimitInd = 1;
    p.LoadAllValues();
    EXPECT_EQ(shown(kTorqueMax), "0.05");
    // A load of readable values raises no message box.
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(ProgsHolders, SaveAllReportsTheLastEmptyNumberFieldAndStoresTheRest) {
    auto& p = progs_Program(2);
    // Loading first fills every holder with program 2's texts, so only the edits below differ from
    // what is stored.
    p.LoadAllValues();
    holder(kTorqueTarg)->set("");
    holder(kAngleTarg)->set("");
    holder(kSpeed)->set("640");
    holder(kDesc)->set("Hinge");
    // Two number fields are empty. The returned row is kAngleTarg (3), not kTorqueTarg (0), so the
    // last empty row is reported. The filled speed and description rows are still stored.
    EXPECT_EQ(saveAll(p), kAngleTarg);
    EXPECT_EQ(p.value(kTorqueTarg).as_double(), 5000.0);
    EXPECT_EQ(p.value(kAngleTarg), Value(0));
    EXPECT_EQ(p.value(kSpeed), Value(640));
    EXPECT_EQ(p.value(kDesc), Value("Hinge"));

    // Once both fields hold numbers, the same save returns progs_SaveValueOk.
    holder(kTorqueTarg)->set("0.6");
    holder(kAngleTarg)->set("90");
    EXPECT_EQ(saveAll(p), progs_SaveValueOk);
    EXPECT_EQ(p.value(kTorqueTarg).as_double(), 6000.0);
    EXPECT_EQ(p.value(kAngleTarg), Value(90));
}

// A failed read throws and stops the save at that row.
TEST_F(ProgsHolders, AFieldThatDoesNotReadEndsTheSaveThere) {
    auto& p = progs_Program(2);
    p.LoadAllValues();
    holder(kTorqueTarg)->set("0.7");
    // "12.5" does not read as a whole number for Angle Max. That row throws axion::ValueError.
    holder(kAngleMax)->set("12.5");
    holder(kScrews)->set("3");
    EXPECT_THROW(saveAll(p), axion::ValueError);
    EXPECT_EQ(p.value(kTorqueTarg).as_double(), 7000.0);   // before the faulty row
    EXPECT_EQ(p.value(kAngleMax), Value(30000));
    EXPECT_EQ(p.value(kScrews), Value(2));                 // after it
}

// Browsing a program in kgf.cm, lbf.in and ozf.in and saving the page each time leaves it as it
// was; the automatic saves of the program selection do exactly that.
TEST_F(ProgsHolders, ViewingAProgramInAnyUnitDoesNotChangeIt) {
    // The test writes eight torque rows and checks that a round trip through any unit gives back
    // the exact stored doubles.
    auto& p = progs_Program(8);
    // These are the torque rows; each gets its own value, 5000 + 3 × row.
    const int torques[] = {0, 1, 2, 6, 9, 33, 53, 54};
    for (int r : torques) p.setValue(r, Value(5000.0 + 3 * r));
    // A save that stored the text "0.57" back would give 5700.0. The loop expects the exact stored
    // double after a load and an unedited save in every unit.
    p.setValue(kTorqueTarg, Value(5699.999999999999));
    const auto before = p.valuesArray();
    // The loop goes through kgf.cm, lbf.in and ozf.in, then back to cNm, each as a separate trace.
    for (int unit : {1, 2, 3, 0}) {
        SCOPED_TRACE(unit);
        progs_TorqueLimitInd = unit;
        p.LoadAllValues();
        EXPECT_EQ(saveAll(p), progs_SaveValueOk);
        EXPECT_EQ(p.valuesArray(), before);
    }
    progs_TorqueLimitInd = 1;
    p.LoadAllValues();
    EXPECT_EQ(shown(kTorqueMax), "0.05");
    // Only Torque Max is edited, in kgf.cm. It is stored as 0.06 / 0.10197 × 10000 ≈ 5884.08,
    // while the unedited Torque Target keeps its exact stored value.
    holder(kTorqueMax)->set("0.06");
    saveAll(p);
    EXPECT_DOUBLE_EQ(p.value(kTorqueMax).as_double(), 0.06 / 0.10197 * 10000.0);
    EXPECT_EQ(p.value(kTorqueTarg), before[kTorqueTarg]);
}

TEST_F(ProgsHolders, AFaultyStoredValueNeverLeavesTwoProgramsOnThePage) {
    // Program 1 is loaded first so that the page shows another program's texts. The faulty load of
    // program 2 must then replace every row.
    progs_Program(1).setValue(kDownshiftMode, Value(0));
    progs_Program(1).setValue(kTorqueMax, Value(20000.0));
    progs_Program(1).LoadAllValues();
    ASSERT_EQ(shown(kDownshiftMode), "Angle");

    auto& p = progs_Program(2);
    // A text in a torque row and mode 5 cannot be shown. The valid speed row must still appear.
    p.setValue(kTorqueMax, Value("x"));
    p.setValue(kDownshiftMode, Value(5));
    p.setValue(kSpeed, Value(700));
    p.LoadAllValues();
    // Every row shows program 2, the faulty ones their defaults.
    const auto expected = p.LoadTexts(0).texts;
    for (int r = 0; r < 55; ++r) EXPECT_EQ(shown(r), expected[r]) << r;
    EXPECT_EQ(shown(kTorqueMax), "1.5");
    EXPECT_EQ(shown(kDownshiftMode), "Off");
    EXPECT_EQ(shown(kSpeed), "700");
    EXPECT_EQ(shown(kDesc), "Program 2");

    // Exactly one warning is shown. It names every faulty field with the default it now shows.
    auto seen = boxes->shown();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, "warning");
    EXPECT_EQ(seen[0].title, "Invalid Program Values");
    EXPECT_EQ(seen[0].text,
              "Program 2 holds values that cannot be shown.\nThese fields show their default values instead, "
              "which are stored when the program is next saved:\n- Torque Max [cNm]: 1.5\n- Downshift Mode: Off");

    // The next save stores the shown defaults (15000.0 and mode 2, "Off"). Program 1's stored
    // Torque Max stays untouched.
    EXPECT_EQ(saveAll(p), progs_SaveValueOk);
    EXPECT_EQ(p.value(kTorqueMax).as_double(), 15000.0);
    EXPECT_EQ(p.value(kDownshiftMode), Value(2));
    EXPECT_EQ(progs_Program(1).value(kTorqueMax).as_double(), 20000.0);
}

TEST_F(ProgsHolders, SavingATorqueTakesItsTextAsTheFieldsReference) {
    // The GUI elements below need this Tk frame as their parent window.
    tk::call({"frame", ".progsf"});
    bgui_GuiElement torque(".progsf", 0, 0, *progsdict_TorqueTargDict);
    bgui_GuiElement speed(".progsf", 1, 0, *progsdict_SpeedTargDict);
    auto& p = progs_Program(1);
    p.LoadAllValues();
    torque.updateVar->set("0.9");
    speed.updateVar->set("555");
    // Setting a holder to text other than the element's reference text marks the element as
    // changed.
    EXPECT_TRUE(torque.getValChanged());
    EXPECT_TRUE(speed.getValChanged());
    EXPECT_EQ(p.SaveValue(*progsdict_TorqueTargDict, &torque), progs_SaveValueOk);
    EXPECT_EQ(p.SaveValue(*progsdict_SpeedTargDict, &speed), progs_SaveValueOk);
    // Saving a torque takes its text as the new reference ("0.9") and clears the mark. Saving the
    // speed leaves the speed's mark set.
    EXPECT_FALSE(torque.valChanged);
    EXPECT_EQ(torque.currVal, "0.9");
    EXPECT_TRUE(speed.getValChanged());   // only torques take their saved text as reference
    EXPECT_EQ(p.value(kTorqueTarg).as_double(), 9000.0);
    EXPECT_EQ(p.value(kSpeed), Value(555));

    torque.updateVar->set("0.95");
    // SaveAllValues takes one element pointer per row, indexed by row; rows without an element
    // stay null.
    std::vector<bgui_GuiElement*> elems(55, nullptr);
    elems[kTorqueTarg] = &torque;
    elems[kSpeed] = &speed;
    EXPECT_EQ(p.SaveAllValues(elems), progs_SaveValueOk);
    EXPECT_EQ(torque.currVal, "0.95");
    EXPECT_TRUE(speed.getValChanged());

    // An empty torque field stores nothing and keeps its mark.
    torque.updateVar->set("");
    // An empty torque returns its own row, kTorqueTarg, and stores nothing.
    EXPECT_EQ(p.SaveValue(*progsdict_TorqueTargDict, &torque), kTorqueTarg);
    EXPECT_TRUE(torque.getValChanged());
}

TEST_F(ProgsHolders, TorqueLabelsFollowTheUnitAndKeepTheirIndent) {
    std::vector<tk::HolderPtr> labels;
    // Each label holder starts with the catalogue's label text, so the unit suffix can be swapped
    // in place.
    for (const auto& d : progsdict_Dictionaries) labels.push_back(tk::Holder::create(tk::Holder::Kind::Text, d->r_labelTxt()));
    auto of = [&](int row) { return labels[row]; };
    // Unit 3 puts [ozf.in] on the eight torque labels only. Leading blanks are kept, and repeating
    // the call changes nothing.
    progs_UpdateTorqueLabels(of, 3);
    EXPECT_EQ(labels[0]->get(), "Torque Target [ozf.in]");
    EXPECT_EQ(labels[6]->get(), "   Starting At Value [ozf.in]");
    EXPECT_EQ(labels[9]->get(), "   Downshift Torque [ozf.in]");
    EXPECT_EQ(labels[33]->get(), "Reverse Torque [ozf.in]");
    EXPECT_EQ(labels[54]->get(), "   RT Torque Max [ozf.in]");
    EXPECT_EQ(labels[7]->get(), progsdict_Dictionaries[7]->r_labelTxt());   // not a torque
    progs_UpdateTorqueLabels(of, 3);
    EXPECT_EQ(labels[1]->get(), "Torque Max [ozf.in]");
    // Going back to unit 0 gives each torque label its catalogue text again.
    progs_UpdateTorqueLabels(of, 0);
    for (const auto& d : progs_TorqueLabelDicts()) EXPECT_EQ(labels[d->index.value()]->get(), d->r_labelTxt());

    // A label without a bracketed suffix makes the update throw. The update goes in the order of
    // progs_TorqueLabelDicts (rows 0, 1, 2, 6, …), so rows 0 and 1 are already in kgf.cm while row
    // 6 still shows cNm.
    labels[2]->set("Torque Min");
    EXPECT_THROW(progs_UpdateTorqueLabels(of, 1), std::invalid_argument);
    EXPECT_EQ(labels[1]->get(), "Torque Max [kgf.cm]");   // before the faulty label
    EXPECT_EQ(labels[6]->get(), "   Starting At Value [cNm]");
}

TEST_F(ProgsHolders, TheShownProgramIsTheSelectorsNumber) {
    // The selector holder's text is the program number that progs_CurrentProgram looks up.
    progs_CurrentProgramUpdVar = tk::Holder::create(tk::Holder::Kind::Text, "7");
    ASSERT_NE(progs_CurrentProgram(), nullptr);
    EXPECT_EQ(progs_CurrentProgram()->progNumber, 7);
    // Non-numbers, 0, 65 and an empty text all give nullptr rather than a program.
    for (const char* bad : {"abc", "0", "65", ""}) {
        progs_CurrentProgramUpdVar->set(bad);
        EXPECT_EQ(progs_CurrentProgram(), nullptr) << bad;
    }
}

// The download and the upload load and save the shown program from their worker thread while the
// GUI thread runs its event loop.
TEST_F(ProgsHolders, AWorkerLoadsAndSavesThroughTheGuiThread) {
    auto& p = progs_Program(12);
    p.setValue(kSpeed, Value(810));
    std::atomic<bool> done{false};
    std::atomic<int> result{-1};
    // The worker calls the store's load and save directly; the test expects them to reach the
    // holders through the GUI thread.
    std::thread worker([&] {
        p.LoadAllValues();
        holder(kAngleTarg)->set("45");
        result = saveAll(p);
        done = true;
    });
    // The GUI thread keeps handling events until the worker sets done. pump_until returns true
    // when that happens.
    EXPECT_TRUE(gui::pump_until([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result, progs_SaveValueOk);
    // The holder shows the loaded speed, and the angle typed by the worker was stored.
    EXPECT_EQ(shown(kSpeed), "810");
    EXPECT_EQ(p.value(kAngleTarg), Value(45));
}

// A worker's load and save each cross to the GUI thread once: between two events of the GUI
// thread the page shows one program whole, never the first rows of one and the rest of another.
TEST_F(ProgsHolders, AWorkersLoadIsOneStepOfTheGuiThread) {
    // The page starts on program 1. Program 20's Torque Target of 9000.0 shows as "0.9", which
    // marks the first row as new.
    progs_Program(1).LoadAllValues();
    auto& p = progs_Program(20);
    p.setValue(kTorqueTarg, Value(9000.0));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        p.LoadAllValues();
        done = true;
    });
    int events = 0;
    // Events are handled one at a time without blocking. After each one, the first row and the
    // description row must both be old or both be new.
    while (!done.load()) {
        if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) ++events;
        const bool firstRowNew = shown(kTorqueTarg) == "0.9";
        const bool lastRowsNew = shown(kDesc) == "Program 20";
        ASSERT_EQ(firstRowNew, lastRowsNew) << "after event " << events;
    }
    worker.join();
    EXPECT_EQ(shown(kDesc), "Program 20");
    EXPECT_EQ(progs_ShownProgram(), 20);
}

} // namespace
