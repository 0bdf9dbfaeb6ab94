/*
 * Drives the real settings panel widgets through a Tk fixture to check layout, loading, saving,
 * validation and the interlocks between fields. The Panel fixture builds an opts_OptsGui inside a
 * fresh toplevel frame. open() follows the popup's order: LoadAll fills each field's text variable
 * from a record, then UpdateWidgetsEnableState greys and hides fields. Helpers read a field's
 * shown text, grey state and grid placement, and press its arrow buttons, so each test acts as an
 * operator would. The tests then inspect the widgets and the message boxes the fixture records.
 * Saves go either into a plain List or into an opts_OptsData record.
 */
#include "catalogues/opts_dict.hpp"
#include "settings/opts_gui.hpp"
#include "support/gui_fixture.hpp"

#include <map>

using axion::Value;
using List = opts_OptsData::List;

namespace {

// Field positions in optsWdgs, in the catalogue's order. A List holds each field one slot later,
// hence the k + 1 indexing below. Slot 0 is a separate value that a List save leaves untouched.
enum Pos {
    LANG, TIMEMODE, PWSET, PWEN, CMD, REMPRG, REMSEQ, RST, BARCODE, ZOCK, LOCKCONN, FASTPIVO, BUZZER, FORMAT,
    STATION, NRSEQ, NRPRG, UNIT, SCREW, REVERSE
};

const std::string kZOCK = "ZOCK88/RLX880";

class Panel : public GuiTest {
protected:
    // Each test gets its own toplevel and host frame. The closing update() lets geometry settle
    // before tests read positions or states.
    void SetUp() override {
        GuiTest::SetUp();
        top = tk::child_path(".", "settingsPopup");
        tk::call({"toplevel", top});
        tk::call({"wm", "geometry", top, "+40+40"});
        host = top + ".f";
        tk::call({"frame", host});
        tk::call({"grid", host, "-column", 0, "-row", 0});
        gui = std::make_unique<opts_OptsGui>(host, ".");
        tk::update();
    }
    void TearDown() override {
        gui.reset();
        GuiTest::TearDown();
    }

    // Loads a record and applies the enable state, as the settings popup does.
    void open(const List& values) {
        gui->LoadAll(values);
        gui->UpdateWidgetsEnableState();
        tk::update();
    }

    // at() throws on an index past the built fields instead of reading beyond them.
    bgui_GuiElement& f(int k) { return *gui->optsWdgs.at(k); }
    std::string shown(int k) { return f(k).updateVar->get(); }
    void show(int k, const std::string& t) { f(k).updateVar->set(t); }
    // For arrow fields, both arrows must share the value widget's state, so a greyed field cannot
    // still be stepped by a button.
    bool enabled(int k) {
        bool on = tk::call({f(k).widget, "cget", "-state"}) != "disabled";
        if (f(k).widgetType == "SelectH") {
            for (const std::string& b : {f(k).btnDec, f(k).btnInc})
                EXPECT_EQ(tk::call({b, "cget", "-state"}) != "disabled", on) << "arrow of field " << k;
        }
        return on;
    }
    // An empty geometry manager means the widget was taken out of the grid, not merely greyed.
    bool hidden(int k) { return tk::call({"winfo", "manager", f(k).widget}).empty(); }
    // grid info returns alternating option and value words, and pairing them gives lookups such as
    // -row to "3".
    std::map<std::string, std::string> grid(const std::string& w) {
        std::map<std::string, std::string> out;
        auto items = tk::eval({"grid", "info", w}).list();
        // i + 1 < size stops before a trailing unpaired word.
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) out[items[i]] = items[i + 1];
        return out;
    }
    void left(int k) { click(f(k).btnDec); }
    void right(int k) { click(f(k).btnInc); }
    // Pressed on the arrow, but the pointer leaves it before the release.
    void slipOff(const std::string& arrow) {
        tk::call({"event", "generate", arrow, "<Enter>"});
        tk::call({"event", "generate", arrow, "<ButtonPress-1>", "-x", 2, "-y", 2});
        tk::call({"event", "generate", arrow, "<Leave>"});
        // The release lands away from the press point, and pump() runs any callback that would
        // fire, so a wrong step would show in the texts.
        release(arrow, 200, 200);
        gui::pump();
    }

    static List defaults() { return opts_OptsData::defaultList(8); }

    std::string top, host;
    std::unique_ptr<opts_OptsGui> gui;
};

} // namespace

TEST_F(Panel, BuildsTwoColumnsOfFieldsWithButtonsUnderTheRightOne) {
    ASSERT_EQ(gui->optsWdgs.size(), 20u);
    for (int k = 0; k < 20; ++k) {
        auto g = grid(f(k).Label);
        // Fields up to RST sit in the left subframe from row 0. The rest sit in the right subframe
        // in column 2, starting again at row 0 with BARCODE.
        EXPECT_EQ(g["-in"], k <= RST ? gui->leftSubFrame : gui->rightSubFrame) << k;
        EXPECT_EQ(g["-row"], std::to_string(k <= RST ? k : k - BARCODE)) << k;
        EXPECT_EQ(g["-column"], k <= RST ? "0" : "2") << k;
        // Captions come from the catalogue entry at the same index, so Pos must follow the
        // catalogue's order.
        EXPECT_EQ(tk::call({f(k).Label, "cget", "-text"}), *optsdict_Dictionaries[k]->labelTxt);
    }
    EXPECT_EQ(tk::call({gui->optsFrame, "cget", "-text"}), "GENERAL SETTINGS");
    EXPECT_EQ(grid(gui->btnsFrame)["-row"], "1");
    EXPECT_EQ(grid(gui->btnsFrame)["-column"], "1");
    EXPECT_EQ(grid(gui->btnSave)["-row"], "12");
    EXPECT_EQ(grid(gui->btnClose)["-column"], "1");
    EXPECT_EQ(tk::call({gui->btnSave, "cget", "-text"}), "Save");
    EXPECT_EQ(tk::call({gui->btnClose, "cget", "-text"}), "Close");
    EXPECT_EQ(tk::call({gui->btnSave, "cget", "-command"}), "");
    EXPECT_EQ(tk::call({gui->btnClose, "cget", "-command"}), "");

    // The panel's stored field indexes must equal the Pos values the other tests rely on.
    EXPECT_EQ(gui->guestPwSetInd, PWSET);
    EXPECT_EQ(gui->guestPwEnInd, PWEN);
    EXPECT_EQ(gui->remPrgInd, REMPRG);
    EXPECT_EQ(gui->remSeqInd, REMSEQ);
    EXPECT_EQ(gui->barCodeInd, BARCODE);
    EXPECT_EQ(gui->zockBrenloInd, ZOCK);
    EXPECT_EQ(gui->screwModeInd, SCREW);

    // catalogue defaults until a load; only Time Mode is greyed
    EXPECT_EQ(shown(CMD), "Ext+Int");
    EXPECT_EQ(shown(STATION), "TORQUE WORKSTATION");
    EXPECT_FALSE(enabled(TIMEMODE));
    EXPECT_TRUE(enabled(REMSEQ));

    // Reverse Mode has no name and keeps its own arrows; so does Unit
    EXPECT_EQ(f(REVERSE).btnInc.substr(f(REVERSE).btnInc.rfind('.') + 1), "_btnInc");
    // One right step from the catalogue default gives Switch for Reverse and kgf.cm for Unit.
    right(REVERSE);
    EXPECT_EQ(shown(REVERSE), "Switch");
    right(UNIT);
    EXPECT_EQ(shown(UNIT), "kgf.cm");
}

// The two columns read as rows: the n-th field shown on the left and the n-th shown on the right
// stand at one height, the captions and the values, from top to bottom.
TEST_F(Panel, TheRightColumnsFieldsStandOnTheLeftColumnsRows) {
    // Loading the defaults hides six fields, leaving seven shown on each side to pair row by row.
    open(defaults());
    std::vector<int> leftRows, rightRows;
    for (int k = 0; k < 20; ++k)
        if (!hidden(k)) (k <= RST ? leftRows : rightRows).push_back(k);
    ASSERT_EQ(leftRows.size(), 7u);
    ASSERT_EQ(rightRows.size(), 7u);
    // rooty is the absolute top. Comparing caption tops and value-widget centres tolerates widgets
    // of different heights.
    auto y = [](const std::string& w) { return tk::eval({"winfo", "rooty", w}).as_int(); };
    auto centre = [&](const std::string& w) { return y(w) + tk::eval({"winfo", "height", w}).as_int() / 2; };
    for (std::size_t i = 0; i < leftRows.size(); ++i) {
        const int l = leftRows[i], r = rightRows[i];
        EXPECT_EQ(y(f(r).Label), y(f(l).Label)) << "row " << i << ": field " << r << " beside field " << l;
        EXPECT_EQ(centre(f(r).widget), centre(f(l).widget)) << "row " << i << ": field " << r << " beside field " << l;
    }
}

TEST_F(Panel, ANewPanelStartsFromTheCatalogueDefaults) {
    // A text set on one panel must not carry over: a new panel shows the catalogue default.
    show(LANG, "German");
    gui.reset();
    gui = std::make_unique<opts_OptsGui>(host, ".");
    EXPECT_EQ(shown(LANG), "English");
}

TEST_F(Panel, DefaultRecordLoadsAndGreysWhatItExcludes) {
    open(defaults());
    const std::map<int, std::string> want = {
        {LANG, "English"},  {TIMEMODE, "24 H"},  {PWSET, "0"},        {PWEN, "Off"},       {CMD, "Ext"},
        {REMPRG, "Manual"}, {REMSEQ, "Manual"},  {RST, "Off"},        {BARCODE, "Off"},    {ZOCK, "Off"},
        {LOCKCONN, "Off"},  {FASTPIVO, "Off"},   {BUZZER, "On"},      {FORMAT, "CSV"},     {STATION, "VORTEL WORKSTATION"},
        {NRSEQ, "A"},       {NRPRG, "1"},        {UNIT, "cNm"},       {SCREW, "Program"},  {REVERSE, "Button"}};
    for (auto& [k, t] : want) EXPECT_EQ(shown(k), t) << "field " << k;

    // Default screw mode Program greys REMSEQ and NRSEQ, and passcode Off greys PWSET. TIMEMODE
    // and LOCKCONN through STATION are both greyed and taken out of the grid.
    for (int k = 0; k < 20; ++k) {
        bool greyed = k == REMSEQ || k == NRSEQ || k == PWSET || k == TIMEMODE || (k >= LOCKCONN && k <= STATION);
        bool gone = k == TIMEMODE || (k >= LOCKCONN && k <= STATION);
        EXPECT_EQ(enabled(k), !greyed) << "field " << k;
        EXPECT_EQ(hidden(k), gone) << "field " << k;
    }
}

// Screw mode Sequence with barcode code 2 and the passcode on: the program side greys, while the
// sequence side and the passcode stay usable.
TEST_F(Panel, LoadedCombinationsGreyTheirSelections) {
    List v = defaults();
    v[SCREW + 1] = 1;     // Sequence
    v[BARCODE + 1] = 2;   // On PR
    v[PWEN + 1] = 1;
    open(v);
    EXPECT_FALSE(enabled(REMPRG));
    EXPECT_FALSE(enabled(NRPRG));
    EXPECT_TRUE(enabled(REMSEQ));
    EXPECT_TRUE(enabled(PWSET));

    // Each load gets a fresh panel, so grey states from the previous load cannot linger.
    gui = std::make_unique<opts_OptsGui>(host, ".");
    v = defaults();
    v[SCREW + 1] = 1;
    v[REMSEQ + 1] = 2;   // ZOCK88/RLX880
    open(v);
    // In screw mode Sequence, a ZOCK88/RLX880 Sequence Selection greys the tray, while CN5 leaves
    // it enabled.
    EXPECT_FALSE(enabled(ZOCK));
    v[REMSEQ + 1] = 1;   // CN5 TCP Protocol
    gui = std::make_unique<opts_OptsGui>(host, ".");
    open(v);
    EXPECT_TRUE(enabled(ZOCK));
}

TEST_F(Panel, LoadAndSaveRoundTrip) {
    List v = defaults();
    v[TIMEMODE + 1] = 1;                                              // both options read "24 H"
    v[STATION + 1] = Value(std::string("LINE 4  \0\0\0", 11));       // controller padding
    v[BARCODE + 1] = 9;                                               // no such option
    v[PWSET + 1] = 4711;
    v[0] = 1234;
    open(v);
    EXPECT_EQ(shown(TIMEMODE), "24 H");
    EXPECT_EQ(shown(STATION), "LINE 4");
    EXPECT_EQ(shown(BARCODE), "9");
    EXPECT_EQ(shown(PWSET), "4711");

    show(UNIT, "lbf.in");
    show(NRPRG, " 12 ");
    // SaveAll writes each field back. Time Mode's duplicate label returns 0, padding trimmed on
    // load is not restored, the shown "9" goes back as 9, Unit "lbf.in" is stored as its position
    // 2, and " 12 " becomes 12. Slot 0 keeps 1234.
    ASSERT_TRUE(gui->SaveAll(v));
    EXPECT_EQ(v[0], Value(1234));
    EXPECT_EQ(v[TIMEMODE + 1], Value(0));
    EXPECT_EQ(v[STATION + 1], Value("LINE 4"));
    EXPECT_EQ(v[BARCODE + 1], Value(9));
    EXPECT_EQ(v[PWSET + 1], Value(4711));
    EXPECT_EQ(v[UNIT + 1], Value(2));
    EXPECT_EQ(v[NRPRG + 1], Value(12));
    // A valid save raises no message box.
    EXPECT_TRUE(boxes->shown().empty());

    // the record form writes the same into the shared record
    opts_OptsData rec;
    // In the record form slot 0 reads 8 while the field slots match the list form.
    ASSERT_TRUE(gui->SaveAll(rec));
    List got = rec.snapshot();
    EXPECT_EQ(got[0], Value(8));
    EXPECT_EQ(got[UNIT + 1], Value(2));
    EXPECT_EQ(got[STATION + 1], Value("LINE 4"));
}

TEST_F(Panel, APasscodeThatIsNoRegisterNumberIsRefusedAndNothingIsStored) {
    opts_OptsData rec;
    rec.set(PWSET + 1, 321);
    open(rec.snapshot());
    show(UNIT, "in.oz");
    // Each text is either not a whole number or outside 0..65535. SaveAll must refuse before
    // writing any field, as the untouched Unit shows, and must raise exactly one error box naming
    // "Passcode" in quotes.
    for (const char* bad : {"12a", "65536", "-1", ""}) {
        boxes->clear();
        show(PWSET, bad);
        EXPECT_FALSE(gui->SaveAll(rec)) << bad;
        ASSERT_EQ(boxes->shown().size(), 1u) << bad;
        EXPECT_EQ(boxes->shown()[0].kind, "error");
        EXPECT_EQ(boxes->shown()[0].title, "Error");
        EXPECT_NE(boxes->shown()[0].text.find("\"Passcode\""), std::string::npos) << boxes->shown()[0].text;
        EXPECT_EQ(rec.get(PWSET + 1), Value(321)) << bad;
        EXPECT_EQ(rec.get(UNIT + 1), Value(0)) << "a refused save stores no field";

        // The list form refuses it the same way, leaving the list as it was.
        boxes->clear();
        List l = rec.snapshot();
        EXPECT_FALSE(gui->SaveAll(l)) << bad;
        EXPECT_EQ(l, rec.snapshot()) << bad;
        ASSERT_EQ(boxes->shown().size(), 1u) << bad;
        EXPECT_EQ(boxes->shown()[0].title, "Error");
        EXPECT_NE(boxes->shown()[0].text.find("\"Passcode\""), std::string::npos) << boxes->shown()[0].text;
    }
    // The padded maximum passes, and the Unit change shown earlier is stored along with it (in.oz
    // as 3).
    show(PWSET, " 65535 ");
    boxes->clear();
    EXPECT_TRUE(gui->SaveAll(rec));
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_EQ(rec.get(PWSET + 1), Value(65535));
    EXPECT_EQ(rec.get(UNIT + 1), Value(3));
}

TEST_F(Panel, APasscodeTypedOutOfRangeIsRefusedByItsFieldWhichGetsBackItsValue) {
    opts_OptsData rec;
    rec.set(PWSET + 1, 321);
    open(rec.snapshot());
    boxes->clear();
    right(PWEN);   // the field takes typing while the passcode is on
    ASSERT_TRUE(enabled(PWSET));
    // Typed into the field, as the operator does.
    tk::call({f(PWSET).widget, "delete", 0, "end"});
    tk::call({f(PWSET).widget, "insert", 0, "70000"});
    // The field's own check replaces an out-of-range text with the last accepted value and reports
    // it in one box.
    f(PWSET).entryEval();   // Return, focus out or keypad Ok
    EXPECT_EQ(shown(PWSET), "321") << "neither 65535 nor empty";
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].title, "Error");
    // The next save stores the passcode the field held.
    rec.set(PWSET + 1, 0);
    EXPECT_TRUE(gui->SaveAll(rec));
    EXPECT_EQ(rec.get(PWSET + 1), Value(321));
    ASSERT_EQ(boxes->shown().size(), 1u);
    // No box echoes the passcode typed or the one held.
    for (const auto& b : boxes->shown()) {
        EXPECT_EQ(b.text.find("70000"), std::string::npos) << b.text;
        EXPECT_EQ(b.text.find("321"), std::string::npos) << b.text;
    }
}

TEST_F(Panel, AStationNameWithACharacterNoByteCanCarryIsRefused) {
    opts_OptsData rec;
    open(rec.snapshot());
    show(STATION, "LINE ");
    // Appending through Tcl's format puts the code point straight into the field's variable.
    tk::call({"eval", "append " + f(STATION).updateVar->name() + " [format %c 8364]"});   // a euro sign
    boxes->clear();
    EXPECT_FALSE(gui->SaveAll(rec));
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].title, "Error");
    EXPECT_NE(boxes->shown()[0].text.find("a character the controller cannot hold"), std::string::npos)
        << boxes->shown()[0].text;
    // After the refusal the record still holds its default station name.
    EXPECT_EQ(rec.get(STATION + 1), opts_OptsData().get(STATION + 1));
}

TEST_F(Panel, PasscodeEnableTogglesThePasscodeField) {
    open(defaults());
    right(PWEN);
    EXPECT_EQ(shown(PWEN), "On");
    EXPECT_TRUE(enabled(PWSET));
    left(PWEN);   // either arrow toggles
    EXPECT_EQ(shown(PWEN), "Off");
    EXPECT_FALSE(enabled(PWSET));
}

TEST_F(Panel, ScrewModeSwitchesTheSelectionsAndNumbers) {
    open(defaults());
    right(REMPRG);
    // The second step lands on ZOCK88/RLX880, which sets the tray to On PR and greys it.
    right(REMPRG);   // one step per click: CN5, then ZOCK
    EXPECT_EQ(shown(REMPRG), kZOCK);
    EXPECT_EQ(shown(ZOCK), "On PR");
    EXPECT_FALSE(enabled(ZOCK));

    // Switching to Sequence resets and greys Program Selection, frees the tray as Off, and moves
    // the enabled number field from Program to Sequence.
    right(SCREW);
    EXPECT_EQ(shown(SCREW), "Sequence");
    EXPECT_EQ(shown(REMPRG), "Manual");
    EXPECT_FALSE(enabled(REMPRG));
    EXPECT_EQ(shown(ZOCK), "Off");
    EXPECT_TRUE(enabled(ZOCK));
    EXPECT_TRUE(enabled(REMSEQ));
    EXPECT_TRUE(enabled(NRSEQ));
    EXPECT_FALSE(enabled(NRPRG));

    right(BARCODE);
    right(BARCODE);   // On SN, then On SEQ in screw mode Sequence
    EXPECT_EQ(shown(BARCODE), "On SEQ");
    // A sequence barcode mode takes Sequence Selection, showing Barcode and greying it.
    EXPECT_EQ(shown(REMSEQ), "Barcode");
    EXPECT_FALSE(enabled(REMSEQ));
    right(BARCODE);
    EXPECT_EQ(shown(BARCODE), "On SN SEQ");

    // Back to Program, the sequence barcode mode falls to Off and Sequence Selection returns to
    // Manual, greyed by the screw mode.
    left(SCREW);
    EXPECT_EQ(shown(SCREW), "Program");
    EXPECT_EQ(shown(BARCODE), "Off");
    EXPECT_EQ(shown(REMSEQ), "Manual");
    EXPECT_FALSE(enabled(REMSEQ));
    EXPECT_TRUE(enabled(REMPRG));
    EXPECT_FALSE(enabled(NRSEQ));
    EXPECT_TRUE(enabled(NRPRG));
}

TEST_F(Panel, BarcodeTakesTheMatchingSelectionAndGivesItBack) {
    open(defaults());
    right(BARCODE);
    right(BARCODE);   // On SN, then On PR in screw mode Program
    EXPECT_EQ(shown(BARCODE), "On PR");
    // A program barcode mode takes Program Selection; stepping back to On SN returns it to Manual
    // and enables it.
    EXPECT_EQ(shown(REMPRG), "Barcode");
    EXPECT_FALSE(enabled(REMPRG));
    left(BARCODE);
    EXPECT_EQ(shown(BARCODE), "On SN");
    EXPECT_EQ(shown(REMPRG), "Manual");
    EXPECT_TRUE(enabled(REMPRG));
}

TEST_F(Panel, TheTrayFollowsTheSelectionsAndTheScrewMode) {
    open(defaults());
    right(ZOCK);
    right(ZOCK);   // On SEQ is refused in screw mode Program
    EXPECT_EQ(shown(ZOCK), "On PR");
    right(SCREW);
    EXPECT_EQ(shown(ZOCK), "Off");   // On PR does not survive the switch to Sequence
    right(ZOCK);
    right(ZOCK);
    EXPECT_EQ(shown(ZOCK), "On SEQ");
    // Stepping Sequence Selection to ZOCK88/RLX880 keeps On SEQ but greys the tray; stepping back
    // frees the tray and resets it to Off.
    right(REMSEQ);
    right(REMSEQ);
    EXPECT_EQ(shown(REMSEQ), kZOCK);
    EXPECT_EQ(shown(ZOCK), "On SEQ");
    EXPECT_FALSE(enabled(ZOCK));
    left(REMSEQ);
    EXPECT_EQ(shown(REMSEQ), "CN5 TCP Protocol");
    EXPECT_EQ(shown(ZOCK), "Off");
    EXPECT_TRUE(enabled(ZOCK));
}

TEST_F(Panel, AReleaseOnAGreyedArrowOrOffTheArrowChangesNothing) {
    open(defaults());
    right(REMPRG);
    right(REMPRG);   // ZOCK: the tray is forced to On PR and greyed
    ASSERT_EQ(shown(ZOCK), "On PR");
    ASSERT_FALSE(enabled(REMSEQ));   // screw mode Program greys Sequence Selection

    // Snapshot of every field's text and grey state, for comparison after the attempts.
    auto before = [&] {
        std::vector<std::string> s;
        for (int k = 0; k < 20; ++k) s.push_back(shown(k) + (enabled(k) ? "" : " (greyed)"));
        return s;
    };
    auto was = before();
    // Clicks on greyed arrows must neither step the field nor run its interlock.
    click(f(REMSEQ).btnInc);   // greyed Sequence Selection
    click(f(ZOCK).btnDec);     // greyed tray
    EXPECT_EQ(before(), was);
    EXPECT_EQ(shown(ZOCK), "On PR");
    EXPECT_FALSE(enabled(ZOCK));

    // The three slip-offs touch different step functions. None may change anything, and the
    // fixture's caught() list must stay empty.
    slipOff(f(REMPRG).btnDec);
    slipOff(f(SCREW).btnInc);
    slipOff(f(PWEN).btnInc);
    EXPECT_EQ(before(), was);
    EXPECT_TRUE(caught().empty());
}
