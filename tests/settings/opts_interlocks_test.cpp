/*
 * Checks the interlock step functions, which decide from the linked fields' texts and the arrow
 * pressed what each field shows and whether it is enabled. Each step returns an
 * opts_InterlockChanges whose opts_FieldChange members hold an optional new text and an optional
 * enabled flag; an empty member leaves that field alone. Expected results are written with the Exp
 * builder and compared whole, so an extra change fails as surely as a missing one. PrintTo makes
 * failed comparisons readable. Parameterised tables of Row cover screw mode, the two remote
 * selections, the socket-tray mode and barcode mode.
 */
#include "settings/opts_interlocks.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using F = opts_FieldChange opts_InterlockChanges::*;
// Pointers to members let tables name one field of a change set.
constexpr F PwEn = &opts_InterlockChanges::guestPwEn;
constexpr F PwSet = &opts_InterlockChanges::guestPwSet;
constexpr F Prg = &opts_InterlockChanges::remotePrg;
constexpr F Seq = &opts_InterlockChanges::remoteSeq;
constexpr F Bc = &opts_InterlockChanges::barCode;
constexpr F Zock = &opts_InterlockChanges::zockBrenlo;
constexpr F Screw = &opts_InterlockChanges::screwMode;
constexpr F NrSeq = &opts_InterlockChanges::nrSeq;
constexpr F NrPrg = &opts_InterlockChanges::nrPrg;

// The option order both remote selections step through.
const std::vector<std::string> kRemote = {"Manual", "CN5 TCP Protocol", "ZOCK88/RLX880", "Barcode"};
const std::string kCN5 = "CN5 TCP Protocol", kZOCK = "ZOCK88/RLX880";

// Expected changes, written as a chain: Exp().set(Seq, "Manual").off(Seq)
struct Exp {
    opts_InterlockChanges c;
    // Each call fills one part of one field and returns the builder, so a chain reads as text and
    // state per field.
    Exp& set(F f, std::string t) {
        (c.*f).text = std::move(t);
        return *this;
    }
    Exp& on(F f) {
        (c.*f).enabled = true;
        return *this;
    }
    Exp& off(F f) {
        (c.*f).enabled = false;
        return *this;
    }
    // Converts implicitly, so a chain can be compared with a step's result.
    operator opts_InterlockChanges() const { return c; }
};

// guestPwEn stays default; only the passcode test sets it.
opts_InterlockTexts texts(std::string prg, std::string seq, std::string bc, std::string zock, std::string screw) {
    opts_InterlockTexts t;
    t.remotePrg = std::move(prg);
    t.remoteSeq = std::move(seq);
    t.barCode = std::move(bc);
    t.zockBrenlo = std::move(zock);
    t.screwMode = std::move(screw);
    return t;
}

// Names arrows in failure messages only.
const char* arrowName(opts_Arrow a) { return a == opts_Arrow::Dec ? "left" : a == opts_Arrow::Inc ? "right" : "other"; }

} // namespace

// gtest uses this overload to print change sets. Members with no change are skipped, so an empty
// set prints as "{ }".
void PrintTo(const opts_InterlockChanges& c, std::ostream* os) {
    const std::pair<const char*, F> fields[] = {{"guestPwEn", PwEn}, {"guestPwSet", PwSet}, {"remotePrg", Prg},
                                                {"remoteSeq", Seq},  {"barCode", Bc},       {"zockBrenlo", Zock},
                                                {"screwMode", Screw}, {"nrSeq", NrSeq},     {"nrPrg", NrPrg}};
    *os << "{";
    for (auto& [name, f] : fields) {
        const opts_FieldChange& fc = c.*f;
        if (fc.empty()) continue;
        *os << " " << name << ":";
        if (fc.text) *os << " \"" << *fc.text << "\"";
        if (fc.enabled) *os << (*fc.enabled ? " enabled" : " disabled");
        *os << ";";
    }
    *os << " }";
}

TEST(Interlocks, ArrowIsTheSecondPieceOfTheButtonsName) {
    EXPECT_EQ(opts_ArrowOfWidget(".f.g.screwMode_btnDec"), opts_Arrow::Dec);
    EXPECT_EQ(opts_ArrowOfWidget("remotePrg_btnInc"), opts_Arrow::Inc);
    EXPECT_EQ(opts_ArrowOfWidget(".p._btnInc"), opts_Arrow::Inc);   // a field without a name
    // A second piece other than btnDec or btnInc is Other, and a name without an underscore gives
    // nullopt.
    EXPECT_EQ(opts_ArrowOfWidget(".p.zock_other"), opts_Arrow::Other);
    EXPECT_EQ(opts_ArrowOfWidget(".p.btnDec"), std::nullopt);
}

TEST(Interlocks, PasscodeEnableTogglesAndDrivesThePasscode) {
    opts_InterlockTexts t;
    t.guestPwEn = "Off";
    // Off becomes On and enables the passcode, On becomes Off and disables it, and any other text
    // yields no change.
    EXPECT_EQ(opts_StepGuestPwEn(t), opts_InterlockChanges(Exp().set(PwEn, "On").on(PwSet)));
    t.guestPwEn = "On";
    EXPECT_EQ(opts_StepGuestPwEn(t), opts_InterlockChanges(Exp().set(PwEn, "Off").off(PwSet)));
    t.guestPwEn = "7";
    EXPECT_TRUE(opts_StepGuestPwEn(t).empty());
}

// One table row: a label for messages, the input texts, the arrow, and the full expected change
// set.
struct Row {
    const char* what;
    opts_InterlockTexts in;
    opts_Arrow arrow;
    opts_InterlockChanges want;
};

// Lets a failing parameterised row name itself by label and arrow.
std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.what << " (" << arrowName(r.arrow) << ")"; }

// --- Screw Mode ---

class ScrewModeSteps : public ::testing::TestWithParam<Row> {};
TEST_P(ScrewModeSteps, Table) {
    EXPECT_EQ(opts_StepScrewMode(GetParam().in, GetParam().arrow), GetParam().want) << GetParam();
}

// Going to Program enables prg and nrPrg and resets and disables the sequence side; toSequence
// mirrors it. Both also set the new screw mode text.
const Exp toProgram = Exp().set(Screw, "Program").on(Prg).off(NrSeq).on(NrPrg).set(Seq, "Manual").off(Seq);
const Exp toSequence = Exp().set(Screw, "Sequence").on(Seq).on(NrSeq).off(NrPrg).set(Prg, "Manual").off(Prg);

// Left always gives Program and right Sequence, while Other flips Program to Sequence and anything
// else to Program. A barcode mode or tray belonging to the side left behind is reset to Off, and
// the tray is re-enabled. Off, On SN and settings matching the new side are kept.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScrewModeSteps,
    ::testing::Values(
        Row{"left on Program still resets the sequence side", texts("Barcode", "Manual", "On SN SEQ", "On SEQ", "Program"),
            opts_Arrow::Dec, Exp(toProgram).set(Bc, "Off").set(Zock, "Off").on(Zock)},
        Row{"right on Program", texts(kZOCK, "Manual", "On SN PR", "On PR", "Program"), opts_Arrow::Inc,
            Exp(toSequence).set(Bc, "Off").set(Zock, "Off").on(Zock)},
        Row{"right on Sequence keeps its barcode and tray", texts("Manual", kZOCK, "On SEQ", "On SEQ", "Sequence"),
            opts_Arrow::Inc, toSequence},
        Row{"left on Sequence, On SN survives", texts("Manual", "Manual", "On SN", "On PR", "Sequence"), opts_Arrow::Dec,
            toProgram},
        Row{"On PR tray survives a switch to Program", texts("Manual", "Manual", "Off", "On PR", "Sequence"),
            opts_Arrow::Dec, toProgram},
        Row{"an unknown screw mode, other piece", texts("Manual", "Manual", "Off", "Off", "??"), opts_Arrow::Other,
            toProgram},
        Row{"Program, other piece", texts("Manual", "Manual", "Off", "Off", "Program"), opts_Arrow::Other, toSequence}));

// --- Program Selection and Sequence Selection ---

const Exp trayFree = Exp().on(Zock).set(Zock, "Off");

class RemotePrgSteps : public ::testing::TestWithParam<Row> {};
TEST_P(RemotePrgSteps, Table) {
    EXPECT_EQ(opts_StepRemotePrg(GetParam().in, GetParam().arrow, kRemote), GetParam().want) << GetParam();
}
// Arrows move Program Selection one entry along kRemote, stopping at Manual and at ZOCK88/RLX880,
// and never onto or off Barcode. Outside screw mode Program it is set to Manual. Landing on
// ZOCK88/RLX880 forces the tray to On PR and greys it; every other result frees the tray as Off,
// even from On PR. A text not in the list, or the Other piece, gives no change at all.
INSTANTIATE_TEST_SUITE_P(
    Rows, RemotePrgSteps,
    ::testing::Values(
        Row{"Manual left", texts("Manual", "Manual", "Off", "On PR", "Program"), opts_Arrow::Dec,
            Exp(trayFree).set(Prg, "Manual")},
        Row{"Manual right", texts("Manual", "Manual", "Off", "Off", "Program"), opts_Arrow::Inc,
            Exp(trayFree).set(Prg, kCN5)},
        Row{"CN5 right forces the tray", texts(kCN5, "Manual", "Off", "Off", "Program"), opts_Arrow::Inc,
            Exp().set(Zock, "On PR").off(Zock).set(Prg, kZOCK)},
        Row{"ZOCK right stays", texts(kZOCK, "Manual", "Off", "On PR", "Program"), opts_Arrow::Inc,
            Exp().set(Zock, "On PR").off(Zock).set(Prg, kZOCK)},
        Row{"ZOCK left frees the tray", texts(kZOCK, "Manual", "Off", "On PR", "Program"), opts_Arrow::Dec,
            Exp(trayFree).set(Prg, kCN5)},
        Row{"Barcode is never left", texts("Barcode", "Manual", "On PR", "On SEQ", "Program"), opts_Arrow::Dec,
            Exp(trayFree).set(Prg, "Barcode")},
        Row{"Barcode right", texts("Barcode", "Manual", "On PR", "Off", "Program"), opts_Arrow::Inc,
            Exp(trayFree).set(Prg, "Barcode")},
        Row{"outside screw mode Program it stays Manual", texts(kCN5, "Manual", "Off", "On SEQ", "Sequence"),
            opts_Arrow::Inc, Exp(trayFree).set(Prg, "Manual")},
        Row{"a text that is no option is not stepped", texts("9", "Manual", "Off", "On PR", "Program"),
            opts_Arrow::Inc, opts_InterlockChanges{}},
        Row{"a piece that is no arrow", texts("Manual", "Manual", "Off", "On PR", "Program"), opts_Arrow::Other,
            opts_InterlockChanges{}}));

class RemoteSeqSteps : public ::testing::TestWithParam<Row> {};
TEST_P(RemoteSeqSteps, Table) {
    EXPECT_EQ(opts_StepRemoteSeq(GetParam().in, GetParam().arrow, kRemote), GetParam().want) << GetParam();
}
// Sequence Selection mirrors Program Selection: it needs screw mode Sequence and forces the tray
// to On SEQ instead.
INSTANTIATE_TEST_SUITE_P(
    Rows, RemoteSeqSteps,
    ::testing::Values(
        Row{"CN5 right forces On SEQ", texts("Manual", kCN5, "Off", "Off", "Sequence"), opts_Arrow::Inc,
            Exp().set(Zock, "On SEQ").off(Zock).set(Seq, kZOCK)},
        Row{"ZOCK left", texts("Manual", kZOCK, "Off", "On SEQ", "Sequence"), opts_Arrow::Dec,
            Exp(trayFree).set(Seq, kCN5)},
        Row{"Manual right in Sequence", texts("Manual", "Manual", "Off", "On PR", "Sequence"), opts_Arrow::Inc,
            Exp(trayFree).set(Seq, kCN5)},
        Row{"in screw mode Program it stays Manual", texts(kZOCK, "Manual", "Off", "On PR", "Program"),
            opts_Arrow::Inc, Exp(trayFree).set(Seq, "Manual")},
        Row{"Barcode", texts("Manual", "Barcode", "On SEQ", "Off", "Sequence"), opts_Arrow::Inc,
            Exp(trayFree).set(Seq, "Barcode")}));

// --- socket-tray mode ---

class ZockSteps : public ::testing::TestWithParam<Row> {};
TEST_P(ZockSteps, Table) {
    EXPECT_EQ(opts_StepZockBrenlo(GetParam().in, GetParam().arrow), GetParam().want) << GetParam();
}
// The tray steps through Off, On PR and On SEQ. On SEQ is refused in screw mode Program, so right
// on On PR stays there, and an unknown text gives Off. A ZOCK88/RLX880 selection on the active
// side pins the tray to that side's mode whatever the arrow. A ZOCK88/RLX880 Sequence Selection in
// Program asks for On SEQ, which is refused, giving Off. Every row changes only the tray text,
// never its enabled state.
INSTANTIATE_TEST_SUITE_P(
    Rows, ZockSteps,
    ::testing::Values(
        Row{"Off left", texts("Manual", "Manual", "Off", "Off", "Sequence"), opts_Arrow::Dec, Exp().set(Zock, "Off")},
        Row{"Off right", texts("Manual", "Manual", "Off", "Off", "Program"), opts_Arrow::Inc, Exp().set(Zock, "On PR")},
        Row{"On PR left", texts("Manual", "Manual", "Off", "On PR", "Sequence"), opts_Arrow::Dec,
            Exp().set(Zock, "Off")},
        Row{"On PR right in Sequence", texts("Manual", "Manual", "Off", "On PR", "Sequence"), opts_Arrow::Inc,
            Exp().set(Zock, "On SEQ")},
        Row{"On SEQ refused in Program", texts("Manual", "Manual", "Off", "On PR", "Program"), opts_Arrow::Inc,
            Exp().set(Zock, "On PR")},
        Row{"On SEQ left", texts("Manual", "Manual", "Off", "On SEQ", "Sequence"), opts_Arrow::Dec,
            Exp().set(Zock, "On PR")},
        Row{"On SEQ right", texts("Manual", "Manual", "Off", "On SEQ", "Sequence"), opts_Arrow::Inc,
            Exp().set(Zock, "On SEQ")},
        Row{"unknown text", texts("Manual", "Manual", "Off", "2", "Sequence"), opts_Arrow::Inc, Exp().set(Zock, "Off")},
        Row{"held at On PR by Program Selection", texts(kZOCK, "Manual", "Off", "On PR", "Program"), opts_Arrow::Dec,
            Exp().set(Zock, "On PR")},
        Row{"held at On SEQ by Sequence Selection", texts("Manual", kZOCK, "Off", "On SEQ", "Sequence"),
            opts_Arrow::Dec, Exp().set(Zock, "On SEQ")},
        Row{"forced On SEQ still refused outside Sequence", texts("Manual", kZOCK, "Off", "Off", "Program"),
            opts_Arrow::Inc, Exp().set(Zock, "Off")}));

// --- Barcode Mode ---

TEST(Interlocks, BarcodeStepTable) {
    // current text, then results for Program left/right and Sequence left/right
    struct Line {
        const char* cur;
        const char* pl;
        const char* pr;
        const char* sl;
        const char* sr;
    };
    // In Program the modes run Off, On SN, On PR, On SN PR; Sequence uses the SEQ counterparts.
    // Left goes back one, right goes forward and stops at the last. A mode of the other side falls
    // to On SN on either arrow, and an unknown text gives Off.
    const Line table[] = {
        {"Off", "Off", "On SN", "Off", "On SN"},
        {"On SN", "Off", "On PR", "Off", "On SEQ"},
        {"On PR", "On SN", "On SN PR", "On SN", "On SN"},
        {"On SN PR", "On PR", "On SN PR", "On SN", "On SN"},
        {"On SEQ", "On SN", "On SN", "On SN", "On SN SEQ"},
        {"On SN SEQ", "On SN", "On SN", "On SEQ", "On SN SEQ"},
        {"On XX", "Off", "Off", "Off", "Off"},
    };
    for (const Line& l : table) {
        const std::pair<const char*, opts_Arrow> cells[] = {{"Program", opts_Arrow::Dec},
                                                            {"Program", opts_Arrow::Inc},
                                                            {"Sequence", opts_Arrow::Dec},
                                                            {"Sequence", opts_Arrow::Inc}};
        const char* want[] = {l.pl, l.pr, l.sl, l.sr};
        for (int i = 0; i < 4; ++i) {
            // Only the barcode text and the screw mode vary per cell; the other inputs are fixed.
            auto c = opts_StepBarcode(texts("Manual", "Manual", l.cur, "On PR", cells[i].first), cells[i].second);
            EXPECT_EQ(c.barCode.text.value_or("<none>"), want[i])
                << l.cur << " in " << cells[i].first << " " << arrowName(cells[i].second);
            EXPECT_TRUE(c.zockBrenlo.empty()) << "Barcode Mode never touches the socket-tray mode";
        }
    }
}

class BarcodeSideEffects : public ::testing::TestWithParam<Row> {};
TEST_P(BarcodeSideEffects, Table) {
    EXPECT_EQ(opts_StepBarcode(GetParam().in, GetParam().arrow), GetParam().want) << GetParam();
}
// When the new mode belongs to the active side, that side's selection becomes Barcode and is
// greyed. Otherwise any selection showing Barcode returns to Manual and is enabled, while one
// showing another option is left alone.
INSTANTIATE_TEST_SUITE_P(
    Rows, BarcodeSideEffects,
    ::testing::Values(
        Row{"On SN right in Program takes Program Selection", texts(kZOCK, "Manual", "On SN", "On PR", "Program"),
            opts_Arrow::Inc, Exp().set(Bc, "On PR").set(Prg, "Barcode").off(Prg)},
        Row{"On SN right in Sequence takes Sequence Selection", texts("Manual", kCN5, "On SN", "Off", "Sequence"),
            opts_Arrow::Inc, Exp().set(Bc, "On SEQ").set(Seq, "Barcode").off(Seq)},
        Row{"On SN PR right stays and keeps the selection", texts("Barcode", "Manual", "On SN PR", "Off", "Program"),
            opts_Arrow::Inc, Exp().set(Bc, "On SN PR").set(Prg, "Barcode").off(Prg)},
        Row{"back to On SN frees Program Selection", texts("Barcode", "Manual", "On PR", "Off", "Program"),
            opts_Arrow::Dec, Exp().set(Bc, "On SN").set(Prg, "Manual").on(Prg)},
        Row{"Off frees both", texts("Barcode", "Barcode", "On SN", "Off", "Sequence"), opts_Arrow::Dec,
            Exp().set(Bc, "Off").set(Prg, "Manual").on(Prg).set(Seq, "Manual").on(Seq)},
        Row{"a PR mode in Sequence falls to On SN", texts("Barcode", "Manual", "On SN PR", "Off", "Sequence"),
            opts_Arrow::Inc, Exp().set(Bc, "On SN").set(Prg, "Manual").on(Prg)},
        Row{"a selection not showing Barcode is left alone", texts(kCN5, "Manual", "On SN", "Off", "Program"),
            opts_Arrow::Dec, Exp().set(Bc, "Off")}));
