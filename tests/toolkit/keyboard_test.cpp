/*
 * Tests the on-screen keyboard: each test builds a keyboard_KeyBoard in the fixture's frame, bound
 * to a fresh holder, then reads its key widgets' text, grid place and colours through Tk. Keys are
 * pressed by clicking their widgets, and the results are read back from the holder and from the
 * entry's insert cursor. Character keys always add at the end of the text, whatever the cursor's
 * place.
 */
#include "toolkit/keyboard.hpp"

#include "widget_support.hpp"

namespace {

// Reads each key widget's -text through Tk, in row order, so layout checks compare the labels the
// user sees.
std::vector<std::string> texts(const keyboard_KeyRow& row) {
    std::vector<std::string> out;
    for (const auto& k : row) out.push_back(tk::call({k->key, "cget", "-text"}));
    return out;
}

} // namespace

class Keyboard : public WidgetTest {
protected:
    // Each call replaces `holder`, so after a second make the fixture's holder is the newest
    // keyboard's variable. The update lays the widgets out before any click or size query.
    std::unique_ptr<keyboard_KeyBoard> make(int code, const std::string& valueType = "Float") {
        holder = tk::Holder::create();
        auto kb = std::make_unique<keyboard_KeyBoard>(frame, code, valueType, holder);
        tk::update();
        return kb;
    }
    static void press(const keyboard_Key& k) { click(k.key); }
    static std::string cursor(const std::string& entry) { return tk::call({entry, "index", "insert"}); }

    tk::HolderPtr holder;
};

TEST_F(Keyboard, KeypadLayout) {
    auto kb = make(keyboard_NUMPAD);
    ASSERT_EQ(kb->numpadKeys.size(), 4u);
    EXPECT_EQ(texts(kb->numpadKeys[0]), (std::vector<std::string>{"7", "8", "9"}));
    EXPECT_EQ(texts(kb->numpadKeys[3]), (std::vector<std::string>{"0", ".", "Del"}));
    EXPECT_EQ(texts(kb->specialNumpadKeys), (std::vector<std::string>{"Esc", "Ok"}));
    auto& esc = kb->specialNumpadKeys[keyboard_ESC_NUMPAD_IND]->key;
    auto& ok = kb->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key;
    EXPECT_EQ(grid(esc).at("-column"), "4");
    EXPECT_EQ(grid(esc).at("-rowspan"), "2");
    EXPECT_EQ(grid(ok).at("-row"), "2");
    EXPECT_EQ(cget(esc, "-fg"), "red");
    EXPECT_EQ(cget(ok, "-fg"), "darkgreen");
    EXPECT_EQ(cget(kb->numpadKeys[3][2]->key, "-fg"), "darkorange");
    // The keypad's entry is 21 characters wide; the QWERTY one is 92.
    EXPECT_EQ(cget(kb->entry, "-width"), "21");
    EXPECT_EQ(cget(kb->entry, "-textvariable"), holder->name());
    EXPECT_TRUE(kb->rows.empty());

    // The point key, [3][1], stays enabled for every value type but "Int", in both keypad layouts.
    for (const char* type : {"Float", "Text", "Values"})
        EXPECT_EQ(cget(make(keyboard_NUMPAD, type)->numpadKeys[3][1]->key, "-state"), "normal") << type;
    EXPECT_EQ(cget(make(keyboard_NUMPAD, "Int")->numpadKeys[3][1]->key, "-state"), "disabled");
    EXPECT_EQ(cget(make(keyboard_NUMPAD_MULTIPOINT, "Int")->numpadKeys[3][1]->key, "-state"), "disabled");
}

TEST_F(Keyboard, KeysAppendAtTheEndAndTheCursorFollows) {
    auto kb = make(keyboard_NUMPAD);
    auto& point = *kb->numpadKeys[3][1];
    auto& del = *kb->numpadKeys[3][2];
    auto& one = *kb->numpadKeys[2][0];

    // Del on an empty text leaves it empty.
    press(del);   // empty stays empty
    EXPECT_EQ(holder->get(), "");
    holder->set("12.5");
    // The cursor sits at 1, yet the key appends: "12.5" + "1" gives "12.51", and the cursor moves
    // to 5, the new length.
    tk::call({kb->entry, "icursor", 1});
    press(one);
    EXPECT_EQ(holder->get(), "12.51");
    EXPECT_EQ(cursor(kb->entry), "5");
    // The point is refused because the text already holds one.
    press(point);   // a point anywhere already: nothing
    EXPECT_EQ(holder->get(), "12.51");

    holder->set("9");
    tk::call({kb->entry, "icursor", 0});
    // Del removes the last character, "9" to "", leaving the cursor at 0.
    press(del);
    EXPECT_EQ(holder->get(), "");
    EXPECT_EQ(cursor(kb->entry), "0");

    // Text typed into the entry with the physical keyboard is kept.
    std::string typed;
    // The entry needs the keyboard focus for the generated KeyPress to reach it.
    whileFocused([&] {
        holder->set("");
        focusOn(kb->entry);
        tk::call({"event", "generate", kb->entry, "<KeyPress>", "-keysym", "4"});
        tk::update();
        typed = holder->get();
    });
    EXPECT_EQ(typed, "4");
    press(one);
    EXPECT_EQ(holder->get(), "41");

    // Esc and Ok do nothing until their user gives them a command.
    press(*kb->specialNumpadKeys[0]);
    press(*kb->specialNumpadKeys[1]);
    EXPECT_EQ(holder->get(), "41");

    // The multipoint keypad accepts a second point: "192.168" becomes "192.168.".
    auto multi = make(keyboard_NUMPAD_MULTIPOINT);
    holder->set("192.168");
    press(*multi->numpadKeys[3][1]);
    EXPECT_EQ(holder->get(), "192.168.");
}

TEST_F(Keyboard, EveryClickIntoTheEntryEmptiesIt) {
    auto kb = make(keyboard_QWERTY);
    for (const char* text : {"abc", "def"}) {
        holder->set(text);
        click(kb->entry);
        tk::update();
        EXPECT_EQ(holder->get(), "");
    }
}

TEST_F(Keyboard, QwertyLayout) {
    auto kb = make(keyboard_QWERTY);
    ASSERT_EQ(kb->rows.size(), 5u);
    const std::vector<std::vector<std::string>> expected = {
        {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "!", "|", "\\", "\"", "$", "%", "&"},
        {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "/", "(", ")", "?", "'", "[", "]"},
        {"SHIFT", "a", "s", "d", "f", "g", "h", "j", "k", "l", "@", ";", ",", ":", ".", "_", "*"},
        {"<", ">", "z", "x", "c", "v", "b", "n", "m", "#", "+", "-", "/", "^", "=", "{", "}"},
        {"DEL", "SPACE", "OK", "ESC"},
    };
    for (std::size_t r = 0; r < 5; ++r) EXPECT_EQ(texts(kb->rows[r]), expected[r]) << "row " << r;
    // In row 3 each key takes its own column, 0 to 16.
    for (std::size_t c = 0; c < 17; ++c) EXPECT_EQ(grid(kb->rows[3][c]->key).at("-column"), std::to_string(c));
    // Special row: DEL at column 0 spanning 2, SPACE at 2 spanning 11, OK at 13 and ESC at 15
    // spanning 2 each, covering the same 17 columns as the other rows.
    const char* columns[] = {"0", "2", "13", "15"};
    const char* spans[] = {"2", "11", "2", "2"};
    const char* colours[] = {"darkorange", "black", "green", "red"};
    for (std::size_t i = 0; i < 4; ++i) {
        auto& k = kb->rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND][i]->key;
        EXPECT_EQ(grid(k).at("-column"), columns[i]);
        EXPECT_EQ(grid(k).at("-columnspan"), spans[i]);
        EXPECT_EQ(grid(k).at("-row"), "4");
        EXPECT_EQ(cget(k, "-fg"), colours[i]);
    }
    EXPECT_EQ(cget(kb->rows[2][0]->key, "-fg"), "darkorange");
    EXPECT_EQ(cget(kb->entry, "-width"), "92");
    EXPECT_TRUE(kb->numpadKeys.empty());
    EXPECT_TRUE(kb->specialNumpadKeys.empty());
}

TEST_F(Keyboard, QwertySpecialKeys) {
    auto kb = make(keyboard_QWERTY);
    auto& special = kb->rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND];
    holder->set("ab");
    tk::call({kb->entry, "icursor", 1});
    // SPACE appends at the end but, unlike character keys, leaves the cursor at 1.
    press(*special[keyboard_SPACE_QWERTY_IND]);
    EXPECT_EQ(holder->get(), "ab ");
    EXPECT_EQ(cursor(kb->entry), "1");   // SPACE and DEL leave the cursor alone
    press(*special[keyboard_DEL_QWERTY_IND]);
    EXPECT_EQ(holder->get(), "ab");
    EXPECT_EQ(cursor(kb->entry), "1");
    press(*special[keyboard_OK_QWERTY_IND]);
    press(*special[keyboard_ESC_QWERTY_IND]);
    // OK, ESC and SHIFT change no text.
    press(*kb->rows[keyboard_QWERTY_SHIFT_CHAR_ROW_IND][keyboard_QWERTY_SHIFT_CHAR_COL_IND]);
    EXPECT_EQ(holder->get(), "ab");
    // Row 2 column 14 is the "." key; the second press is refused.
    press(*kb->rows[2][14]);   // the point key keeps to one point
    press(*kb->rows[2][14]);
    EXPECT_EQ(holder->get(), "ab.");
    // Row 3 column 12 is "/"; after it the cursor moves to 4, the length of "ab./".
    press(*kb->rows[3][12]);
    EXPECT_EQ(holder->get(), "ab./");
    EXPECT_EQ(cursor(kb->entry), "4");
}

TEST_F(Keyboard, OtherCodesBuildNothing) {
    int before = static_cast<int>(tk::eval({"winfo", "children", frame}).list().size());
    // Codes other than the keypad and QWERTY ones, 7 and -1 included, still keep the holder as
    // updVar but build no widgets.
    for (int code : {keyboard_DISABLED, 7, -1}) {
        auto kb = make(code);
        EXPECT_EQ(kb->updVar, holder);
        EXPECT_TRUE(kb->entry.empty());
        EXPECT_TRUE(kb->numpadKeys.empty() && kb->specialNumpadKeys.empty() && kb->rows.empty());
    }
    // The frame has no more children than before, so nothing was left behind.
    EXPECT_EQ(static_cast<int>(tk::eval({"winfo", "children", frame}).list().size()), before);
}

// A screen narrower than the QWERTY keyboard: its keys get narrower, all alike, each keeping its
// text, place and action; a keyboard that fits keeps its size; below the narrowest keys the
// entry gives way too.
TEST_F(Keyboard, FitWidthNarrowsAKeyboardTooWideForTheScreenAndLeavesOneThatFits) {
    auto kb = make(keyboard_QWERTY);
    auto width = [](const std::string& w) {
        tk::call({"update", "idletasks"});
        return tk::eval({"winfo", "reqwidth", w}).as_int();
    };
    const auto full = width(frame);
    // Given its own width, the keyboard keeps its size and its keys stay 6 wide.
    kb->fitWidth(static_cast<int>(full));
    EXPECT_EQ(width(frame), full);
    EXPECT_EQ(cget(kb->rows[0][0]->key, "-width"), "6");

    // At 100 pixels less every key gets the same narrower width, and the frame fits the width
    // asked for.
    const int narrower = static_cast<int>(full) - 100;
    kb->fitWidth(narrower);
    EXPECT_LE(width(frame), narrower);
    const std::string keyWidth = cget(kb->rows[0][0]->key, "-width");
    EXPECT_LT(std::stoi(keyWidth), 6);
    for (const auto& row : kb->rows)
        for (const auto& k : row) EXPECT_EQ(cget(k->key, "-width"), keyWidth) << k->char_;
    EXPECT_EQ(texts(kb->rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND]),
              (std::vector<std::string>{"DEL", "SPACE", "OK", "ESC"}));
    EXPECT_EQ(grid(kb->rows[3][16]->key).at("-column"), "16");
    press(*kb->rows[1][0]);
    EXPECT_EQ(holder->get(), "q");

    // At 300 pixels the keys stop at width 3, and the entry's frame gives way so that it fits
    // within 300.
    kb->fitWidth(300);
    EXPECT_EQ(cget(kb->rows[0][0]->key, "-width"), "3");
    EXPECT_LE(width(kb->updVarFrame), 300);

    // A keypad given far more room than it needs keeps its keys 6 wide.
    auto pad = make(keyboard_NUMPAD);
    pad->fitWidth(2000);
    EXPECT_EQ(cget(pad->numpadKeys[0][0]->key, "-width"), "6");
}
