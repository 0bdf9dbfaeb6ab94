// The program store without Tk: defaults, the stored form of torques, the texts a program shows
// and what a text stores, the torque texts that viewing must not change, and whole-list access
// from several threads.
#include "programs/progs_store.hpp"

#include "catalogues/progs_dict.hpp"
#include "foundation/utility.hpp"
#include "programs_test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using axion::Value;

namespace {

// Each test starts from a freshly indexed catalogue, so rows looked up through
// progsdict_Dictionaries below resolve the same way in every test.
class ProgsStore : public ::testing::Test {
protected:
    void SetUp() override { progs_test::IndexCatalogue(); }
};

// Positions of fields in a program's 55-entry value list; the same numbers index the catalogue
// rows and the texts a load returns.
constexpr int kTorqueTarg = 0, kTorqueMax = 1, kTorqueMin = 2, kAngleTarg = 3, kAngleMax = 4;
constexpr int kStartAt = 6, kSpeed = 7, kDownshiftMode = 11, kRampOnOff = 14, kRotation = 24, kRamp = 25;
constexpr int kMaxTime = 28, kRevTorque = 33, kSerialPrintVal = 42, kBarCode = 43, kScrews = 45, kDesc = 46;
constexpr int kCompensation = 47, kRtMax = 54;

// Programs 1, 7 and 64 check that the description and the screw count follow the program number,
// while the other defaults come from the catalogue texts.
TEST_F(ProgsStore, NewProgramHoldsTheCatalogueDefaultsItsNameAndItsNumberOfScrews) {
    for (int n : {1, 7, 64}) {
        progs_ProgData p(n, progs_test::DefaultTexts());
        SCOPED_TRACE(n);
        EXPECT_EQ(p.progNumber, n);
        auto v = p.valuesArray();
        ASSERT_EQ(v.size(), 55u);
        EXPECT_EQ(v[kDesc], Value("Program " + std::to_string(n)));
        EXPECT_TRUE(v[kScrews].is_int());
        EXPECT_EQ(v[kScrews].as_int(), n);
    }
    progs_ProgData p(7, progs_test::DefaultTexts());
    auto v = p.valuesArray();
    // The torque defaults are held as doubles in cN.m times ten thousand, so a target of 5000.0 is
    // 0.5 cN.m.
    EXPECT_TRUE(v[kTorqueTarg].is_double());
    EXPECT_EQ(v[kTorqueTarg].as_double(), 5000.0);
    EXPECT_EQ(v[kTorqueMax].as_double(), 15000.0);
    EXPECT_EQ(v[kRevTorque].as_double(), 15000.0);
    EXPECT_EQ(v[kRtMax].as_double(), 10000.0);
    EXPECT_TRUE(v[kAngleMax].is_int());
    EXPECT_EQ(v[kAngleMax].as_int(), 30000);
    EXPECT_TRUE(v[kMaxTime].is_double());
    EXPECT_EQ(v[kMaxTime].as_double(), 20.0);
    EXPECT_EQ(v[kCompensation].as_double(), 1.0);
    EXPECT_EQ(v[kDownshiftMode].as_int(), 2);     // "Off" of Angle, Torque, Off
    EXPECT_EQ(v[kRotation].as_int(), 1);          // "Clockwise"
    EXPECT_EQ(v[kSerialPrintVal].as_int(), 0);
    EXPECT_EQ(v[kBarCode], Value(""));
}

// Each default text must parse as its row's kind; a word in a number row and an option missing
// from its list both throw ValueError.
TEST_F(ProgsStore, ADefaultThatDoesNotReadAsItsKindFailsTheConstruction) {
    auto texts = progs_test::DefaultTexts();
    texts[kSpeed] = "fast";
    EXPECT_THROW(progs_ProgData(1, texts), axion::ValueError);
    texts = progs_test::DefaultTexts();
    texts[kRotation] = "Sideways";
    EXPECT_THROW(progs_ProgData(1, texts), axion::ValueError);
    // A list of 54 texts is one short of the 55 rows and is refused before any text is read.
    EXPECT_THROW(progs_ProgData(1, std::vector<std::string>(54, "0")), std::invalid_argument);
}

// Only torque rows are scaled, by ten thousand and with no rounding, so 0.57 keeps its binary
// error and stores as 5699.999999999999.
TEST_F(ProgsStore, TorquesAreStoredAsCnmTimesTenThousandUnrounded) {
    EXPECT_EQ(progs_CombineTorqueVal(Value(0.57), kTorqueTarg).as_double(), 5699.999999999999);
    EXPECT_EQ(progs_CombineTorqueVal(Value(1), kRtMax).as_double(), 10000.0);
    EXPECT_TRUE(progs_CombineTorqueVal(Value(1), kRtMax).is_double());
    // Speed is not a torque row, so the value passes through untouched and keeps its int kind.
    EXPECT_EQ(progs_CombineTorqueVal(Value(300), kSpeed), Value(300));
    EXPECT_TRUE(progs_CombineTorqueVal(Value(300), kSpeed).is_int());
    EXPECT_EQ(progs_UncombineTorqueVal(Value(5000), kStartAt).as_double(), 0.5);
    EXPECT_EQ(progs_UncombineTorqueVal(Value(2.5), kRamp).as_double(), 2.5);
    // What the controller receives: the stored value as written, cut to a whole number.
    EXPECT_EQ(progs_StoredTorqueToInt(Value(5699.999999999999)), 5700);
    // 5699.999999999999 gives 5700 while 4903.4029 gives 4903; a text in place of a number throws.
    EXPECT_EQ(progs_StoredTorqueToInt(Value(4903.4029)), 4903);
    EXPECT_EQ(progs_StoredTorqueToInt(Value(5703)), 5703);
    EXPECT_THROW(progs_StoredTorqueToInt(Value("5000")), axion::ValueError);
}

// One display case: the row, the value as stored, the unit index passed to the conversion, and the
// expected text, which the refusal test reuses as a label.
struct ShowCase {
    int row;
    Value stored;
    int unit;
    const char* text;
};

TEST_F(ProgsStore, StoredValuesShowAsTheirFieldsText) {
    // The length argument keeps the four NUL bytes inside the string; the bar code case expects
    // them dropped from the shown text.
    const std::string nuls("ABC\0\0\0\0", 7);
    const ShowCase cases[] = {
        {kTorqueTarg, Value(5699.999999999999), 0, "0.57"},
        {kTorqueTarg, Value(5000.0), 1, "0.05"},            // 0.050985 kgf.cm
        {kTorqueTarg, Value(5000.0), 2, "0.04"},            // 0.0442537 lbf.in
        {kTorqueTarg, Value(5000.0), 3, "0.71"},            // 0.70807 ozf.in
        {kTorqueMax, Value(1250.0), 0, "0.12"},             // 0.125: the exact double lies below the tie
        {kTorqueMax, Value(15000), 0, "1.5"},               // a downloaded register value
        {kStartAt, Value(720000.0), 0, "72.0"},
        {kRamp, Value(1.25), 0, "1.2"},                     // %.1f of 1.25, a true tie to even
        {kMaxTime, Value(20), 0, "20.0"},
        {kCompensation, Value(1.0), 0, "1.0"},
        {kAngleMax, Value(30000), 0, "30000"},
        {kAngleTarg, Value(360.0), 0, "360"},               // a whole double in a whole-number row
        {kRotation, Value(0), 0, "Counter-Clockwise"},
        {kDownshiftMode, Value(2.0), 0, "Off"},
        {kSerialPrintVal, Value(5), 0, "5"},
        {kBarCode, Value(nuls), 0, "ABC"},
        {kBarCode, Value("  AB \t\r\n"), 0, "  AB"},
        {kDesc, Value(""), 0, ""},
        {kSpeed, Value(450), 7, "450"},                     // the unit index matters to torques only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " row " + std::to_string(c.row));
        // Rows are looked up through the catalogue, so each case also checks that the row keeps
        // its kind and decimal places.
        EXPECT_EQ(progs_StoredToText(*progsdict_Dictionaries[c.row], c.stored, c.unit), c.text);
    }
}

// Out-of-range option positions, texts in number rows, an empty value, a fraction in a
// whole-number row and a unit index past the four known units must each throw rather than show a
// wrong text.
TEST_F(ProgsStore, StoredValuesThatCannotBeShownAreRefused) {
    const ShowCase cases[] = {
        {kDownshiftMode, Value(5), 0, "option beyond the three"},
        {kDownshiftMode, Value(-1), 0, "negative option"},
        {kRampOnOff, Value("On"), 0, "option text instead of position"},
        {kTorqueTarg, Value("0.5"), 0, "text in a torque"},
        {kTorqueTarg, Value(), 0, "empty torque"},
        {kTorqueTarg, Value(5000.0), 4, "unit index 4"},
        {kRamp, Value("x"), 0, "text in a decimal row"},
        {kAngleMax, Value(12.5), 0, "fraction in a whole-number row"},
        {kDesc, Value(7), 0, "number in a text row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_ANY_THROW(progs_StoredToText(*progsdict_Dictionaries[c.row], c.stored, c.unit));
    }
}

// Saving parses a text in the given unit and stores it in the row's kind: for unit 1, "0.05"
// becomes 0.05 / 0.10197 × 10000, about 4903.403, and a ramp of "1.25" is held as 1.2.
TEST_F(ProgsStore, SavedTextsStoreTheRowsForm) {
    progs_ProgData p(3, progs_test::DefaultTexts());
    struct Case {
        int row;
        const char* text;
        int unit;
        Value stored;
    } cases[] = {
        {kTorqueTarg, "0.57", 0, Value(5699.999999999999)},
        {kTorqueMax, "0.05", 1, Value(0.05 / 0.10197 * 10000.0)},   // about 4903.403, not 5000
        {kTorqueMin, "1", 3, Value(1 * 0.70615 * 10000.0)},
        {kSpeed, " +450 ", 0, Value(450)},
        {kRamp, "1.25", 0, Value(1.2)},
        {kCompensation, "1.0005", 0, Value(1.0)},
        {kMaxTime, "7", 0, Value(7.0)},
        {kRotation, "Counter-Clockwise", 0, Value(0)},
        {kDesc, "  Fix M3  ", 0, Value("  Fix M3  ")},
        {kBarCode, "a string of more than sixteen", 0, Value("a string of more than sixteen")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(p.SaveText(c.row, c.text, c.unit), progs_SaveValueOk);
        Value v = p.value(c.row);
        EXPECT_EQ(v, c.stored);
        // The kind is checked as well as the value, so "7" in the max time row must arrive as 7.0,
        // a double.
        EXPECT_EQ(v.kind(), c.stored.kind());
    }
    // And back: 0.57 cN.m shows as typed.
    EXPECT_EQ(progs_StoredToText(*progsdict_Dictionaries[kTorqueTarg], p.value(kTorqueTarg), 0), "0.57");
}

// Empty number texts return the row number instead of progs_SaveValueOk, an unknown option returns
// OK without storing, and malformed numbers, unit 4 and row 55 throw; in every case the list stays
// as it was.
TEST_F(ProgsStore, EmptyNumberFieldsAndUnknownOptionsLeaveTheStoredValue) {
    progs_ProgData p(3, progs_test::DefaultTexts());
    const auto before = p.valuesArray();
    EXPECT_EQ(p.SaveText(kTorqueTarg, "", 0), kTorqueTarg);
    EXPECT_EQ(p.SaveText(kAngleTarg, "", 0), kAngleTarg);
    EXPECT_EQ(p.SaveText(kRotation, "Sideways", 0), progs_SaveValueOk);
    EXPECT_THROW(p.SaveText(kAngleMax, "12.5", 0), axion::ValueError);
    EXPECT_THROW(p.SaveText(kRamp, "1,5", 0), axion::ValueError);
    EXPECT_THROW(p.SaveText(kTorqueTarg, "0.5", 4), std::out_of_range);
    EXPECT_THROW(p.SaveText(55, "1", 0), std::out_of_range);
    EXPECT_EQ(p.valuesArray(), before);
    // An empty text row is a text like any other.
    EXPECT_EQ(p.SaveText(kDesc, "", 0), progs_SaveValueOk);
    EXPECT_EQ(p.value(kDesc), Value(""));
}

// Viewing a program in another unit and saving the page must not move its torques.
TEST_F(ProgsStore, TorquesShownInAnyUnitComeBackUnchangedUnlessEdited) {
    // The torque rows of the list; each is set to a distinct int such as 5703 for row 0.
    const int torqueRows[] = {0, 1, 2, 6, 9, 33, 53, 54};
    progs_ProgData p(4, progs_test::DefaultTexts());
    for (int r : torqueRows) p.setValue(r, Value(5703 + r));   // as a download leaves them
    const auto before = p.valuesArray();
    // Units are visited in a mixed order, and unit 3 twice, so a value moved by one round trip
    // would show up on a later pass.
    for (int unit : {1, 2, 3, 0, 3}) {
        SCOPED_TRACE(unit);
        auto shown = p.LoadTexts(unit);
        ASSERT_TRUE(shown.badRows.empty());
        // NoteShown records the texts just loaded, and a save of an identical text in that unit
        // leaves the row alone and reports stored as false.
        p.NoteShown(shown);
        for (int r : torqueRows) {
            bool stored = true;
            EXPECT_EQ(p.SaveText(r, shown.texts[r], unit, &stored), progs_SaveValueOk);
            EXPECT_FALSE(stored);
        }
        // The values must still be the ints set before the loop, not the displayed texts parsed
        // back.
        EXPECT_EQ(p.valuesArray(), before);
    }

    // An edited torque is stored; typing the loaded text back after that save stores it too.
    auto shown = p.LoadTexts(1);
    p.NoteShown(shown);
    // Row 0 holds 5703, which is 0.5703 cN.m and about 0.0581 in unit 1, shown as "0.06".
    ASSERT_EQ(shown.texts[kTorqueTarg], "0.06");
    EXPECT_EQ(p.SaveText(kTorqueTarg, "0.07", 1), progs_SaveValueOk);
    EXPECT_DOUBLE_EQ(p.value(kTorqueTarg).as_double(), 0.07 / 0.10197 * 10000.0);
    // The "0.07" save replaced the value that the shown "0.06" described, so typing "0.06" now
    // stores 0.06 / 0.10197 × 10000.
    EXPECT_EQ(p.SaveText(kTorqueTarg, "0.06", 1), progs_SaveValueOk);
    EXPECT_DOUBLE_EQ(p.value(kTorqueTarg).as_double(), 0.06 / 0.10197 * 10000.0);
}

// The shown texts belong to the program last given to NoteShown, a single record reported by
// progs_ShownProgram.
TEST_F(ProgsStore, OnlyTheProgramOnThePageKeepsItsTorquesOnAnUnchangedText) {
    progs_ProgData a(1, progs_test::DefaultTexts()), b(2, progs_test::DefaultTexts());
    a.NoteShown(a.LoadTexts(1));
    b.NoteShown(b.LoadTexts(1));   // the page now shows program 2
    // The page's texts saved into program 1 are the page's values: they are stored.
    bool stored = false;
    // Program 1 is no longer the shown program, so its unchanged text is stored as a new value.
    a.SaveText(kTorqueTarg, "0.05", 1, &stored);
    EXPECT_TRUE(stored);
    EXPECT_DOUBLE_EQ(a.value(kTorqueTarg).as_double(), 0.05 / 0.10197 * 10000.0);
    b.SaveText(kTorqueTarg, "0.05", 1, &stored);
    EXPECT_FALSE(stored);
    EXPECT_EQ(b.value(kTorqueTarg).as_double(), 5000.0);
    // The shown program number is shared by all programs, not held per program.
    EXPECT_EQ(progs_ShownProgram(), 2);
}

// NoteShown after the values were replaced must not match the old texts, so the save stores the
// text as typed.
TEST_F(ProgsStore, TextsShownBeforeTheValuesWereReplacedDescribeNothing) {
    progs_ProgData p(5, progs_test::DefaultTexts());
    auto shown = p.LoadTexts(1);
    auto fresh = p.valuesArray();
    fresh[kTorqueTarg] = Value(6000);
    p.setValuesArray(fresh);   // a download between the load's two halves
    p.NoteShown(shown);
    bool stored = false;
    p.SaveText(kTorqueTarg, shown.texts[kTorqueTarg], 1, &stored);
    EXPECT_TRUE(stored);

    // setValue and modify of a torque forget the shown text of that row too.
    p.NoteShown(p.LoadTexts(1));
    // setValue on row 1 drops the shown text of that row, so "0.15" saved next is stored.
    p.setValue(kTorqueMax, Value(16000.0));
    p.SaveText(kTorqueMax, "0.15", 1, &stored);
    EXPECT_TRUE(stored);
    p.NoteShown(p.LoadTexts(1));
    // modify likewise drops row 2's shown text, so "0.0" is stored.
    p.modify([](progs_ProgData::Values& v) { v[kTorqueMin] = Value(10.0); });
    p.SaveText(kTorqueMin, "0.0", 1, &stored);
    EXPECT_TRUE(stored);
}

// Rows that cannot be shown are listed in row order and given their catalogue default text, while
// the rest of the load goes on.
TEST_F(ProgsStore, ALoadShowsDefaultsForTheRowsItCannotShowAndNamesThem) {
    progs_ProgData p(9, progs_test::DefaultTexts());
    p.setValue(kDownshiftMode, Value(5));
    p.setValue(kTorqueMax, Value("junk"));
    p.setValue(kSpeed, Value(450));
    auto shown = p.LoadTexts(0);
    ASSERT_EQ(shown.badRows.size(), 2u);
    EXPECT_EQ(shown.badRows[0].row, kTorqueMax);
    EXPECT_EQ(shown.badRows[1].row, kDownshiftMode);
    // "1.5" is the default 15000 in cN.m, not the "junk" held in the row.
    EXPECT_EQ(shown.texts[kTorqueMax], "1.5");
    EXPECT_EQ(shown.texts[kDownshiftMode], "Off");
    // The rows after the faulty ones still show this program.
    EXPECT_EQ(shown.texts[kSpeed], "450");
    EXPECT_EQ(shown.texts[kDesc], "Program 9");
    EXPECT_EQ(shown.texts[kScrews], "9");
    // The defaults shown in place of faulty torques are stored on the next save.
    p.NoteShown(shown);
    bool stored = false;
    // The default stands in for a value that was never shown, so saving it stores 15000.0.
    p.SaveText(kTorqueMax, shown.texts[kTorqueMax], 0, &stored);
    EXPECT_TRUE(stored);
    EXPECT_EQ(p.value(kTorqueMax).as_double(), 15000.0);
}

// Whole-list writes must keep 55 entries, and a failed write of any kind leaves the previous list.
TEST_F(ProgsStore, WholeListAccessChecksItsSize) {
    progs_ProgData p(1, progs_test::DefaultTexts());
    const auto before = p.valuesArray();
    EXPECT_THROW(p.setValuesArray(progs_ProgData::Values(54)), std::invalid_argument);
    EXPECT_THROW(p.modify([](progs_ProgData::Values& v) { v.pop_back(); }), std::invalid_argument);
    // The change to row 0 made before the throw must not remain in the list.
    EXPECT_THROW(p.modify([](progs_ProgData::Values& v) {
        v[0] = Value(1.0);
        throw std::runtime_error("midway");
    }),
                 std::runtime_error);
    EXPECT_THROW(p.value(55), std::out_of_range);
    EXPECT_THROW(p.setValue(-1, Value(1)), std::out_of_range);
    EXPECT_EQ(p.valuesArray(), before);
}

// A download replaces whole lists while the page's thread reads and saves: no reader may see a
// list made of two writes.
TEST_F(ProgsStore, ReadersSeeWholeListsWhileWorkersReplaceThem) {
    progs_ProgData p(1, progs_test::DefaultTexts());
    p.setValuesArray(progs_ProgData::Values(55, Value(-1)));
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w)
        writers.emplace_back([&, w] {
            for (int k = 0; !stop; ++k) {
                // w × 100000 + k keeps each writer's values apart, and odd and even k alternate
                // between setValuesArray and modify so both paths race with the reads.
                progs_ProgData::Values v(55, Value(w * 100000 + k));
                if (k % 2)
                    p.setValuesArray(std::move(v));
                else
                    p.modify([&](progs_ProgData::Values& cur) { cur = v; });
            }
        });
    int torn = 0;
    for (int i = 0; i < 5000; ++i) {
        auto v = p.valuesArray();
        for (const auto& x : v)
            if (!(x == v[0])) ++torn;
        // LoadTexts runs alongside the writers too, so showing texts must also read the list while
        // it is being replaced.
        auto shown = p.LoadTexts(0);
        (void)shown;
    }
    stop = true;
    for (auto& t : writers) t.join();
    // Writers stop only after the reads finish; the count of mixed entries over all 5000 reads
    // must be zero.
    EXPECT_EQ(torn, 0);
}

} // namespace
