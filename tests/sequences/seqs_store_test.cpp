/*
 * Tests the sequence store and the conversion and rule functions behind the editor, without any
 * GUI. The store holds eight sequences of 16 steps, each read and written as a whole through
 * values and assign, or field by field through indexed setters. The conversion functions map
 * between stored values (tenths of a second, program numbers, transition codes) and cell texts.
 * seqs_readSteps validates every cell before it writes anything. seqs_followingChanges decides
 * which steps a double-click puts into or takes out of use.
 */
#include "sequences/seqs_rules.hpp"
#include "sequences/seqs_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

// The position of each label in this list is its transition code: Time is 0, Ok is 1 and Auto is
// 2.
const std::vector<std::string> kTransitions{"Time", "Ok", "Auto"};

// In the defaults only step 1 is in use, with program 1. Every step has transition 0 and a time of
// 3 tenths (0.3 s), and the barcode is empty.
void expect_default(const seqs_SequenceValues& v) {
    EXPECT_EQ(v.seqBarCode, "");
    for (int i = 0; i < seqs_StepsNum; ++i) {
        auto k = static_cast<std::size_t>(i);
        EXPECT_EQ(v.prgSeqs[k], i == 0 ? 1 : 0) << "step " << i + 1;
        EXPECT_EQ(v.enable[k], i == 0) << "step " << i + 1;
        EXPECT_EQ(v.prgSeqsLinks[k], 0) << "step " << i + 1;
        EXPECT_EQ(v.prgSeqsLinkTime[k], 3.0) << "step " << i + 1;
    }
}

} // namespace

TEST(SequenceStore, EverySequenceStartsWithTheDefaults) {
    // Nothing in this binary writes the process-wide store, and ctest runs each test alone.
    for (const auto& s : seqs_Sequences) expect_default(s.values());
    // A freshly built seqs_SeqsData holds its own eight sequences, all at the defaults.
    seqs_SeqsData fresh;
    ASSERT_EQ(fresh.seqArray.size(), 8u);
    for (const auto& s : fresh.seqArray) expect_default(s.values());
}

TEST(SequenceStore, SequencesAreIndependent) {
    seqs_SeqsData d;
    d.seqArray[0].setSeqBarCode("BC-A");
    d.seqArray[0].setPrgSeqs(3, 12);
    d.seqArray[0].setEnable(5, true);
    d.seqArray[0].setPrgSeqsLinks(2, 2);
    d.seqArray[0].setPrgSeqsLinkTime(15, 99);
    for (int k = 1; k < seqs_SeqsNum; ++k) expect_default(d.seqArray[static_cast<std::size_t>(k)].values());
    auto a = d.seqArray[0].values();
    EXPECT_EQ(a.seqBarCode, "BC-A");
    EXPECT_EQ(a.prgSeqs[3], 12);
    EXPECT_TRUE(a.enable[5]);
    EXPECT_EQ(a.prgSeqsLinks[2], 2);
    EXPECT_EQ(a.prgSeqsLinkTime[15], 99.0);
    // Eight distinct objects.
    std::set<const seqs_SingleSequence*> objs;
    for (const auto& s : seqs_Sequences) objs.insert(&s);
    EXPECT_EQ(objs.size(), 8u);
}

TEST(SequenceStore, HoldsWhatOtherWritersPutThereAndRefusesBadIndexes) {
    seqs_SingleSequence s;
    // Twenty bytes with a NUL at index 4. The store itself neither cuts barcodes to 16 nor checks
    // ranges: only the editor does that.
    std::string bc("0123456789ABCDEFGHIJ", 20);
    bc[4] = '\0';
    s.setSeqBarCode(bc);
    s.setPrgSeqs(0, 70);
    s.setPrgSeqsLinks(1, 9);
    s.setPrgSeqsLinkTime(2, 150.0);
    EXPECT_EQ(s.seqBarCode(), bc);   // no cut to 16, NUL kept
    EXPECT_EQ(s.prgSeqs(0), 70);
    EXPECT_EQ(s.prgSeqsLinks(1), 9);
    EXPECT_EQ(s.prgSeqsLinkTime(2), 150.0);
    // Step indexes run from 0 to 15, and anything outside that range throws.
    EXPECT_THROW(s.prgSeqs(16), std::out_of_range);
    EXPECT_THROW(s.setEnable(-1, true), std::out_of_range);
}

// The writer alternates between two sequences that differ in every checked field. Each values()
// read must equal one of them whole, or the defaults if it ran before the first assign. A read
// mixing one's barcode with two's programs would match none of them.
TEST(SequenceStore, ReadersSeeWholeSequencesWhileAnotherThreadWrites) {
    seqs_SingleSequence s;
    seqs_SequenceValues one, two;
    one.seqBarCode = std::string(64, 'a');
    one.prgSeqs.fill(1);
    two.seqBarCode = std::string(3, 'b');
    two.prgSeqs.fill(2);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) s.assign(i % 2 ? one : two);
    });
    for (int i = 0; i < 20000; ++i) {
        auto v = s.values();
        bool is_one = v == one, is_two = v == two, is_default = v == seqs_SequenceValues{};
        ASSERT_TRUE(is_one || is_two || is_default) << "torn read at " << i;
    }
    stop = true;
    writer.join();
}

// --- time, program and transition conversions ------------------------------------------------

TEST(SequenceConversions, ShownTimeToTenthsCutsTheNumberAsWritten) {
    // The text is cut toward zero as decimal text: 2.3 gives 23 even though 2.3 × 10 in binary
    // floating point comes out just under 23. Spaces are trimmed and whole numbers are accepted.
    // The range is not checked here (15 gives 150). Empty text, a comma, nan and values too large
    // to hold give nullopt.
    struct Case {
        const char* text;
        std::optional<std::int64_t> tenths;
    } cases[] = {
        {"0.3", 3},  {"10.0", 100}, {"0.35", 3}, {"1.99", 19}, {"2.3", 23},   {"0.7", 7},
        {" 2.5 ", 25}, {"4", 40},   {"15", 150}, {"0", 0},     {"-0.35", -3}, {"", std::nullopt},
        {"abc", std::nullopt}, {"1,5", std::nullopt}, {"nan", std::nullopt}, {"1e300", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(seqs_timeTenthsFromText(c.text), c.tenths) << '"' << c.text << '"';
}

TEST(SequenceConversions, StoredTenthsShowWithOneDecimal) {
    struct Case {
        double tenths;
        const char* text;
    } cases[] = {{3, "0.3"}, {25, "2.5"}, {100, "10.0"}, {0, "0.0"}, {255, "25.5"}, {3.0, "0.3"}, {19, "1.9"}};
    // One decimal place is always shown, including for whole values: 100 tenths shows as "10.0".
    for (const auto& c : cases) EXPECT_EQ(seqs_timeTextFromTenths(c.tenths), c.text) << c.tenths;
    // Every one-decimal text from 0.0 to 25.5 comes back as itself.
    for (int t = 0; t <= 255; ++t) {
        auto shown = seqs_timeTextFromTenths(t);
        EXPECT_EQ(seqs_timeTenthsFromText(shown), t) << shown;
    }
}

TEST(SequenceConversions, ProgramTextsAndTransitionCodes) {
    // Programs are whole numbers from 0 to 64, with spaces trimmed and empty text counting as 0.
    // Anything else, including "1.0", gives nullopt.
    EXPECT_EQ(seqs_programFromText(""), 0);
    EXPECT_EQ(seqs_programFromText("12"), 12);
    EXPECT_EQ(seqs_programFromText(" 64 "), 64);
    EXPECT_EQ(seqs_programFromText("0"), 0);
    EXPECT_EQ(seqs_programFromText("65"), std::nullopt);
    EXPECT_EQ(seqs_programFromText("-1"), std::nullopt);
    EXPECT_EQ(seqs_programFromText("70"), std::nullopt);
    EXPECT_EQ(seqs_programFromText("1.0"), std::nullopt);
    EXPECT_EQ(seqs_programFromText("x"), std::nullopt);

    EXPECT_EQ(seqs_transitionText(0, kTransitions), "Time");
    EXPECT_EQ(seqs_transitionText(1, kTransitions), "Ok");
    EXPECT_EQ(seqs_transitionText(2, kTransitions), "Auto");
    // A code without a label, such as a controller value, shows the first label rather than
    // failing.
    EXPECT_EQ(seqs_transitionText(3, kTransitions), "Time");     // out of range from a download
    EXPECT_EQ(seqs_transitionText(255, kTransitions), "Time");
    EXPECT_EQ(seqs_transitionText(-1, kTransitions), "Time");
    EXPECT_EQ(seqs_transitionCode("Auto", kTransitions), 2);
    // Label matching is case-sensitive.
    EXPECT_EQ(seqs_transitionCode("auto", kTransitions), std::nullopt);
}

TEST(SequenceConversions, ShowingAndReadingBackLeavesASequenceUnchanged) {
    // A success returns an empty result and fills the output. The barcode is not part of the step
    // cells, so it is set on back before the comparison. Enable flags must also come back
    // unchanged for the whole values to be equal.
    seqs_SequenceValues v;
    v.seqBarCode = "keep me";
    v.prgSeqs = {5, 64, 0, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    v.prgSeqsLinks = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
    v.prgSeqsLinkTime = {3, 100, 25, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 99};
    v.enable = {true, true, true, false, false, false, false, false, false, false, false, false, false, false, false, false};
    auto shown = seqs_showSteps(v, kTransitions);
    EXPECT_EQ(shown[1].program, "64");
    EXPECT_EQ(shown[2].transition, "Auto");
    EXPECT_EQ(shown[1].time, "10.0");
    seqs_SequenceValues back;
    back.seqBarCode = "keep me";
    ASSERT_FALSE(seqs_readSteps(shown, kTransitions, 10, back));
    EXPECT_EQ(back, v);
}

// Each case spoils one step of an otherwise valid set. The result must name that step (1-based)
// and field, and the output must stay untouched. 0.29 and 10.01 are refused just outside the
// range, and 25.5 is refused even with "Ok", so the time is checked whatever the transition.
TEST(SequenceConversions, ASaveWithOneBadStepWritesNothingAndNamesTheFirstBadStep) {
    seqs_SequenceValues base;
    auto good = seqs_showSteps(base, kTransitions);
    good[2].program = "12";
    good[3].program = "";   // empty counts as 0

    struct Case {
        int step;   // 1-based
        const char* program;
        const char* transition;
        const char* time;
        seqs_BadStep::Field field;
    } cases[] = {
        {5, "65", "Time", "0.3", seqs_BadStep::Field::Program},
        {5, "abc", "Time", "0.3", seqs_BadStep::Field::Program},
        {16, "1", "Time", "", seqs_BadStep::Field::Time},
        {9, "1", "Time", "1..2", seqs_BadStep::Field::Time},
        {3, "1", "Time", "0.29", seqs_BadStep::Field::Time},
        {4, "1", "Auto", "10.01", seqs_BadStep::Field::Time},
        {6, "1", "Ok", "25.5", seqs_BadStep::Field::Time},
        {2, "1", "Later", "0.3", seqs_BadStep::Field::Transition},
    };
    for (const auto& c : cases) {
        auto cells = good;
        auto& bad = cells[static_cast<std::size_t>(c.step - 1)];
        bad.program = c.program;
        bad.transition = c.transition;
        bad.time = c.time;
        seqs_SequenceValues out = base;
        auto r = seqs_readSteps(cells, kTransitions, 10, out);
        ASSERT_TRUE(r) << c.step;
        EXPECT_EQ(r->step, c.step);
        EXPECT_EQ(r->field, c.field);
        EXPECT_EQ(out, base) << "a refused save changed step values (bad step " << c.step << ")";
    }
    seqs_SequenceValues out = base;
    // With no bad step the cells are written; the empty program at step 4 is stored as 0.
    ASSERT_FALSE(seqs_readSteps(good, kTransitions, 10, out));
    EXPECT_EQ(out.prgSeqs[2], 12);
    EXPECT_EQ(out.prgSeqs[3], 0);

    // The message names the step and the sequence letter.
    auto msg = seqs_badStepMessage({7, seqs_BadStep::Field::Program}, "C");
    EXPECT_NE(msg.find("step 7"), std::string::npos);
    EXPECT_NE(msg.find("Sequence C not saved"), std::string::npos);
}

// --- step enabling by double click ------------------------------------------------------------

TEST(SequenceFollowing, DoubleClickRules) {
    using C = seqs_StepChange;
    // Builds an in-use pattern of steps 1 to n.
    auto run = [](int n) {   // steps 1..n in use
        std::array<bool, seqs_StepsNum> a{};
        for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i)] = true;
        return a;
    };
    struct Case {
        const char* what;
        std::array<bool, seqs_StepsNum> inUse;
        int clicked;             // 0-based
        int first, last;         // range of changed steps (0-based, inclusive), first > last: none
        C change;
    } cases[] = {
        {"step 1 never changes", run(1), 0, 1, 0, C::Keep},
        {"step 1 with a run", run(5), 0, 1, 0, C::Keep},
        {"next after the run", run(1), 1, 1, 1, C::PutIntoUse},
        {"next after a longer run", run(4), 4, 4, 4, C::PutIntoUse},
        {"gap before it", run(1), 2, 1, 0, C::Keep},
        {"last step after a full run", run(15), 15, 15, 15, C::PutIntoUse},
        {"in use: it and all after", run(8), 4, 4, 15, C::TakeOutOfUse},
        {"last in use", run(16), 15, 15, 15, C::TakeOutOfUse},
        {"end of the run", run(3), 2, 2, 15, C::TakeOutOfUse},
    };
    // Every step outside first..last must stay Keep. Where first > last, such as 1 and 0, no step
    // changes at all.
    for (const auto& c : cases) {
        auto ch = seqs_followingChanges(c.inUse, c.clicked);
        for (int j = 0; j < seqs_StepsNum; ++j) {
            C expect = (j >= c.first && j <= c.last) ? c.change : C::Keep;
            EXPECT_EQ(ch[static_cast<std::size_t>(j)], expect) << c.what << ", step " << j + 1;
        }
    }
    // Any pattern stays a run from step 1 after a click on it, when it was one before.
    for (int n = 1; n <= 16; ++n)
        for (int k = 0; k < 16; ++k) {
            auto a = run(n);
            auto ch = seqs_followingChanges(a, k);
            for (std::size_t j = 0; j < a.size(); ++j) {
                if (ch[j] == C::PutIntoUse) a[j] = true;
                if (ch[j] == C::TakeOutOfUse) a[j] = false;
            }
            ASSERT_TRUE(a[0]);
            for (std::size_t j = 1; j < a.size(); ++j) ASSERT_TRUE(!a[j] || a[j - 1]) << n << " " << k;
        }
}
