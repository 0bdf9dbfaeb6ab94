#include "settings/opts.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using axion::Value;
using List = opts_OptsData::List;

namespace {

List defaults(int header) {
    return {header, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, "VORTEL WORKSTATION", 0, 1, 0, 0, 0};
}

void expectSame(const List& got, const List& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].kind(), want[i].kind()) << "element " << i;
        EXPECT_EQ(got[i], want[i]) << "element " << i << ": " << got[i].str();
    }
}

} // namespace

TEST(SettingsRecord, NewRecordHoldsTheDefaultsBehindHeaderEight) {
    opts_OptsData r;
    expectSame(r.snapshot(), defaults(8));
    EXPECT_TRUE(r.Check_RemoteSeq_RemotePrg_ZOCK_BarcodeMode());
    auto f = r.namedFields();
    EXPECT_EQ(f.data_16_0, Value(8));
    EXPECT_EQ(f.stationName, Value("VORTEL WORKSTATION"));
    EXPECT_EQ(f.buzzerSound, Value(1));
    EXPECT_EQ(f.nrPrg, Value(1));
    // the process-wide record starts the same way
    expectSame(opts_Options.snapshot(), defaults(8));
}

TEST(SettingsRecord, ResetToDefaultGivesANewListWithHeaderTen) {
    opts_OptsData r;
    r.set(opts_ELEM_UNITSEL, 3);
    r.set(opts_ELEM_STATIONNAME, "LINE 4");
    List before = r.snapshot();
    r.ResetToDefault();
    expectSame(r.snapshot(), defaults(10));
    EXPECT_EQ(r.namedFields().data_16_0, Value(10));
    EXPECT_EQ(before[opts_ELEM_UNITSEL], Value(3));   // a copy taken before keeps the old values
    EXPECT_TRUE(r.Check_RemoteSeq_RemotePrg_ZOCK_BarcodeMode());
}

TEST(SettingsRecord, ElementAccessIsBoundedAndWholeListReplacementKeepsTwentyOne) {
    opts_OptsData r;
    EXPECT_EQ(r.getSetting(17), Value(0));   // the unit row, element 18
    r.setSetting(2, 4321);
    EXPECT_EQ(r.get(opts_ELEM_GUESTPWSET), Value(4321));
    EXPECT_THROW(r.get(21), std::out_of_range);
    EXPECT_THROW(r.set(21, 0), std::out_of_range);

    List shortList(20, Value(0));
    EXPECT_THROW(r.replace(shortList), std::invalid_argument);
    const Value extra(0);
    EXPECT_THROW(r.update([&extra](List& l) { l.push_back(extra); }), std::invalid_argument);
    EXPECT_THROW(r.update([](List& l) {
        l[1] = 5;
        throw std::runtime_error("half done");
    }),
                 std::runtime_error);
    EXPECT_EQ(r.get(1), Value(0));   // neither failure left anything behind
    EXPECT_EQ(r.size(), 21u);

    List mine = defaults(8);
    mine[opts_ELEM_SCREWMODE] = 1;
    r.replace(mine);
    EXPECT_EQ(r.get(opts_ELEM_SCREWMODE), Value(1));
}

// remotePrg, remoteSeq, barCodeMode, zockBrenlo, screwMode -> valid
struct Combo {
    Value prg, seq, bc, zock, screw;
    bool valid;
};

void PrintTo(const Combo& c, std::ostream* os) {
    auto q = [](const Value& v) { return v.is_text() ? "\"" + v.str() + "\"" : v.str(); };
    *os << "prg " << q(c.prg) << " seq " << q(c.seq) << " bc " << q(c.bc) << " zock " << q(c.zock) << " screw "
        << q(c.screw);
}

class ValidityRule : public ::testing::TestWithParam<Combo> {};

TEST_P(ValidityRule, JudgesTheCombination) {
    const Combo& c = GetParam();
    opts_OptsData r;
    r.set(opts_ELEM_REMOTEPRG, c.prg);
    r.set(opts_ELEM_REMOTESEQ, c.seq);
    r.set(opts_ELEM_BARCODEMODE, c.bc);
    r.set(opts_ELEM_ZOCKBRENLO, c.zock);
    r.set(opts_ELEM_SCREWMODE, c.screw);
    List before = r.snapshot();
    EXPECT_EQ(r.Check_RemoteSeq_RemotePrg_ZOCK_BarcodeMode(), c.valid);
    expectSame(r.snapshot(), before);   // the rule changes nothing

    // the switch-off always yields a valid record and touches only the five elements
    r.set(opts_ELEM_UNITSEL, 2);
    r.TurnOff_RemoteSeq_RemotePrg_ZOCK_BarCodeMode();
    EXPECT_TRUE(r.Check_RemoteSeq_RemotePrg_ZOCK_BarcodeMode());
    List after = r.snapshot();
    for (std::size_t e : {opts_ELEM_REMOTEPRG, opts_ELEM_REMOTESEQ, opts_ELEM_BARCODEMODE, opts_ELEM_ZOCKBRENLO,
                          opts_ELEM_SCREWMODE})
        EXPECT_EQ(after[e], Value(0)) << "element " << e;
    EXPECT_EQ(after[opts_ELEM_UNITSEL], Value(2));
    EXPECT_EQ(after[opts_ELEM_STATIONNAME], Value("VORTEL WORKSTATION"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidityRule,
    ::testing::Values(
        Combo{0, 0, 0, 0, 0, true},
        Combo{0, 1, 0, 0, 0, false},   // CN5 sequence selection in screw mode Program
        Combo{0, 1, 0, 0, 1, true},
        Combo{1, 1, 0, 0, 1, false},   // both selections remote: step 1
        Combo{1, 1, 0, 0, 0, false},
        Combo{2, 0, 0, 1, 0, true},
        Combo{2, 0, 0, 0, 1, false},   // remote program selection in screw mode Sequence
        Combo{3, 0, 2, 0, 0, true},    // On PR with Barcode program selection
        Combo{0, 0, 2, 0, 0, false},
        Combo{3, 0, 4, 0, 0, true},    // On SN PR
        Combo{3, 0, 4, 0, 1, false},
        Combo{0, 3, 3, 0, 1, true},    // On SEQ with Barcode sequence selection
        Combo{0, 3, 5, 0, 1, true},
        Combo{0, 2, 5, 0, 1, false},
        Combo{0, 0, 1, 0, 0, true},    // On SN asks for nothing
        Combo{0, 0, 0, 2, 0, false},   // tray On SEQ outside screw mode Sequence
        Combo{0, 0, 0, 1, 1, true},    // tray On PR in screw mode Sequence
        Combo{0, 0, 9, 0, 0, true},    // an unknown barcode code sets no condition
        Combo{Value("0"), 0, 0, 0, 0, true},       // a text is a selection other than Manual...
        Combo{Value("0"), 0, 0, 0, 1, false},      // ...so it needs screw mode Program
        Combo{0, 0, 0, 0, Value(0.0), true},      // a decimal screw mode is no code
        Combo{0, 1, 0, 0, Value(1.0), false}));

TEST(SettingsRecord, ReadersSeeEveryElementWhole) {
    // Writers replace a text element and a pair of elements together; readers on other threads
    // must never see a torn text or half of the pair.
    opts_OptsData r;
    const std::string a(200, 'a'), b(300, 'b');
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            r.set(opts_ELEM_STATIONNAME, (i % 2) ? a : b);
            r.update([i](List& l) {
                l[opts_ELEM_REMOTEPRG] = i;
                l[opts_ELEM_REMOTESEQ] = i;
            });
        }
        stop = true;
    });
    std::thread reader([&] {
        while (!stop) {
            Value s = r.get(opts_ELEM_STATIONNAME);
            if (s.is_text() && s.as_text() != a && s.as_text() != b && s.as_text() != "VORTEL WORKSTATION") ++bad;
            List l = r.snapshot();
            if (!(l[opts_ELEM_REMOTEPRG] == l[opts_ELEM_REMOTESEQ])) ++bad;
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}
