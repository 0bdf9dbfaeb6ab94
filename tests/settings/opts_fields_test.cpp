/*
 * Checks the conversions between stored register values and the texts a settings field shows,
 * mostly as case tables. opts_LoadText turns a stored Value into a display text by field kind
 * ("Values", "Int" or "Text"), and opts_SaveValue maps a shown text back into a Value.
 * opts_IntFieldRange and opts_IntFieldAccepts bound typed whole numbers. opts_LoadEnableState
 * decides from the loaded texts which interlocked fields start greyed. The cases pin the edge
 * behaviour: codes with no option, padded or signed texts, and duplicate option labels.
 */
#include "settings/opts_fields.hpp"

#include <gtest/gtest.h>

using axion::Value;

namespace {
const std::vector<std::string> kOffOn = {"Off", "On"};
// Two equal labels show that loading picks an option by position while saving picks the first
// match, so code 1 loads as "24 H" and saves back as 0.
const std::vector<std::string> kTime = {"24 H", "24 H"};
// The empty option list given to the Int and Text kinds.
const std::vector<std::string> kNone;
} // namespace

TEST(PanelFields, LoadShowsEachKindOrTheRawValue) {
    struct Case {
        const char* content;
        const std::vector<std::string>* opts;
        Value v;
        std::string shown;
    };
    // Traced rows: a Values field shows a text or floating value as its own text rather than
    // looking it up. Int trims blanks and a leading plus (" +12 " gives "12"), truncates 3.7 to
    // "3" and keeps an unparsable "12a" as it stands. Text drops trailing spaces, tabs, line ends
    // and NULs but keeps leading blanks, so a value made only of such characters becomes empty.
    const Case cases[] = {
        {"Values", &kOffOn, 1, "On"},
        {"Values", &kTime, 1, "24 H"},
        {"Values", &kOffOn, 2, "2"},           // no such option: the raw code
        {"Values", &kOffOn, -1, "-1"},         // never counted from the end
        {"Values", &kOffOn, Value("1"), "1"},
        {"Values", &kOffOn, Value(1.0), "1.0"},
        {"Int", &kNone, 0, "0"},
        {"Int", &kNone, Value(" +12 "), "12"},
        {"Int", &kNone, Value("12a"), "12a"},
        {"Int", &kNone, Value(3.7), "3"},
        {"Text", &kNone, Value(std::string("LINE 4 \t\r\n\0\0", 12)), "LINE 4"},
        {"Text", &kNone, Value("  A  B  "), "  A  B"},
        {"Text", &kNone, Value(std::string(" \0 ", 3)), ""},
        {"Text", &kNone, 5, "5"},
    };
    // The streamed kind and raw value name the failing row, because the table rows carry no labels
    // of their own.
    for (const Case& c : cases)
        EXPECT_EQ(opts_LoadText(c.content, *c.opts, c.v), c.shown) << c.content << " " << c.v.str();
}

TEST(PanelFields, SaveStoresPositionsNumbersAndTexts) {
    EXPECT_EQ(opts_SaveValue("Values", kTime, "24 H"), Value(0));   // the first equal option wins
    EXPECT_EQ(opts_SaveValue("Values", kOffOn, "On"), Value(1));
    EXPECT_EQ(opts_SaveValue("Values", kOffOn, "9"), std::nullopt);  // no option: element kept
    EXPECT_EQ(opts_SaveValue("Int", kNone, " -7 "), Value(-7));
    // A text that does not parse is stored as text here; the range check is the separate
    // opts_IntFieldAccepts step.
    EXPECT_EQ(opts_SaveValue("Int", kNone, "12a"), Value("12a"));
    // Text fields keep trailing spaces on save, unlike the trimming done on load.
    auto text = opts_SaveValue("Text", kNone, "ABC  ");
    ASSERT_TRUE(text && text->is_text());
    EXPECT_EQ(text->as_text(), "ABC  ");
    // a number-looking station name stays a text
    EXPECT_TRUE(opts_SaveValue("Text", kNone, "42")->is_text());
}

TEST(PanelFields, WholeNumberFieldsAcceptOnlyWhatTheirRegisterHolds) {
    // Argument 1 gives 0..65535 and argument 2 raises the top to 4294967295, with the bottom at 0.
    opts_IntRange reg = opts_IntFieldRange(1);
    EXPECT_EQ(reg.lo, 0);
    EXPECT_EQ(reg.hi, 65535);
    EXPECT_EQ(opts_IntFieldRange(2).hi, 4294967295LL);
    struct Case {
        const char* t;
        bool ok;
    };
    // Surrounding blanks and a plus sign pass. One past either end, trailing letters, the empty
    // text and a decimal point are refused.
    for (Case c : {Case{"0", true}, Case{" 65535 ", true}, Case{"+12", true}, Case{"65536", false},
                   Case{"-1", false}, Case{"12a", false}, Case{"", false}, Case{"1.0", false}})
        EXPECT_EQ(opts_IntFieldAccepts(c.t, reg), c.ok) << c.t;
}

TEST(PanelFields, LoadedTextsDecideWhatIsGreyed) {
    // Builds the texts the load step reads; zockBrenlo stays default-constructed.
    auto t = [](std::string prg, std::string seq, std::string bc, std::string screw, std::string pwEn) {
        opts_InterlockTexts x;
        x.remotePrg = prg;
        x.remoteSeq = seq;
        x.barCode = bc;
        x.screwMode = screw;
        x.guestPwEn = pwEn;
        return x;
    };
    // Lists, in a fixed order, the fields the load step disabled, and requires that it set no text
    // on any of them.
    auto disabled = [](const opts_InterlockChanges& c) {
        std::string s;
        for (auto [name, f] : {std::pair{"prg", &opts_InterlockChanges::remotePrg},
                               std::pair{"seq", &opts_InterlockChanges::remoteSeq},
                               std::pair{"zock", &opts_InterlockChanges::zockBrenlo},
                               std::pair{"nrSeq", &opts_InterlockChanges::nrSeq},
                               std::pair{"nrPrg", &opts_InterlockChanges::nrPrg},
                               std::pair{"pw", &opts_InterlockChanges::guestPwSet}}) {
            const opts_FieldChange& fc = c.*f;
            EXPECT_FALSE(fc.text);
            EXPECT_NE(fc.enabled, std::optional<bool>(true));   // the load step only disables
            if (fc.enabled == false) s += std::string(s.empty() ? "" : " ") + name;
        }
        return s;
    };
    // The rows trace the rules. Screw mode Program greys seq and nrSeq, and Sequence greys prg and
    // nrPrg. Passcode Off greys pw. A sequence barcode mode in Sequence also greys seq. A
    // ZOCK88/RLX880 selection on the active side greys zock, while CN5 does not. An unknown screw
    // mode greys nothing.
    EXPECT_EQ(disabled(opts_LoadEnableState(t("Manual", "Manual", "Off", "Program", "Off"))), "seq nrSeq pw");
    EXPECT_EQ(disabled(opts_LoadEnableState(t("Manual", "Manual", "On PR", "Sequence", "On"))), "prg nrPrg");
    EXPECT_EQ(disabled(opts_LoadEnableState(t("Manual", "Manual", "On SN SEQ", "Sequence", "On"))), "prg seq nrPrg");
    EXPECT_EQ(disabled(opts_LoadEnableState(t("Manual", "ZOCK88/RLX880", "Off", "Sequence", "On"))),
              "prg zock nrPrg");
    EXPECT_EQ(disabled(opts_LoadEnableState(t("Manual", "CN5 TCP Protocol", "Off", "Sequence", "On"))), "prg nrPrg");
    EXPECT_EQ(disabled(opts_LoadEnableState(t("ZOCK88/RLX880", "Manual", "Off", "Program", "On"))), "seq zock nrSeq");
    EXPECT_EQ(disabled(opts_LoadEnableState(t("Manual", "Manual", "Off", "??", "On"))), "");
}
