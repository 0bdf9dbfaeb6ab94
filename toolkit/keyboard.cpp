/*
 * Builds on-screen keyboards of Tk buttons that edit one holder's text. The keyboard's constructor
 * picks a layout; buildEntry makes an entry tied to the holder, and buildNumpad or buildQwerty
 * then make one keyboard_Key per button. Each key registers two Tcl commands whose lambdas capture
 * the key itself, so keys live behind unique_ptr and are never copied or moved. A pressed key runs
 * apply, which asks field_rules::keyText for the holder's next text. fitWidth may narrow the keys
 * and the entry once the layout exists.
 */
#include "toolkit/keyboard.hpp"

#include "foundation/common_gui.hpp"
#include "toolkit/field_rules.hpp"

#include <algorithm>

namespace {

// Active foreground follows the foreground; background, width and padding keep keyboard_KeyDict's
// defaults.
keyboard_KeyDict look(const char* fg, int height, int rowspan, int colspan) {
    keyboard_KeyDict d;
    d.fg = fg;
    d.activeFg = fg;
    d.height = height;
    d.rowspan = rowspan;
    d.colspan = colspan;
    return d;
}

// The QWERTY character keys, row by row, in column order.
const char* const QWERTY_ROWS[4][17] = {
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "!", "|", "\\", "\"", "$", "%", "&"},
    {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "/", "(", ")", "?", "'", "[", "]"},
    {"SHIFT", "a", "s", "d", "f", "g", "h", "j", "k", "l", "@", ";", ",", ":", ".", "_", "*"},
    {"<", ">", "z", "x", "c", "v", "b", "n", "m", "#", "+", "-", "/", "^", "=", "{", "}"},
};

const char* const NUMPAD_ROWS[4][3] = {
    {"7", "8", "9"},
    {"4", "5", "6"},
    {"1", "2", "3"},
    {"0", ".", "Del"},
};

} // namespace

// --- one key ---------------------------------------------------------------------------------

keyboard_Key::keyboard_Key(const std::string& parentFrame, int rowPos, int colPos, const keyboard_KeyDict& keyDict,
                           std::string keyChar, tk::HolderPtr updVar_, std::string keyboardEntry_)
    : updVar(std::move(updVar_)),
      bg(keyDict.bg),
      fg(keyDict.fg),
      activeBg(keyDict.activeBg),
      activeFg(keyDict.activeFg),
      char_(std::move(keyChar)),
      width(keyDict.width),
      height(keyDict.height),
      padx(keyDict.padx),
      pady(keyDict.pady),
      rowspan(keyDict.rowspan),
      colspan(keyDict.colspan),
      keyboardEntry(std::move(keyboardEntry_)) {
    // The button's -command is action_, so a key calls keyAction until something configures
    // another command.
    action_ = tk::make_void_command([this](const std::vector<std::string>&) { keyAction(); }, "key");
    actionNoDot_ = tk::make_void_command([this](const std::vector<std::string>&) { keyActionNoDotCtrl(); }, "keynodot");
    key = tk::child_path(parentFrame, "key");
    tk::call({"button", key, "-bg", bg, "-fg", fg, "-activebackground", activeBg, "-activeforeground", activeFg,
              "-width", width, "-height", height, "-text", char_, "-command", action_.name(), "-font",
              "Calibri 12 "});
    tk::call({"grid", key, "-row", rowPos, "-column", colPos, "-padx", padx, "-pady", pady, "-columnspan", colspan,
              "-rowspan", rowspan, "-sticky", "nsew"});
}

void keyboard_Key::keyAction() { apply(false); }

void keyboard_Key::keyActionNoDotCtrl() { apply(true); }

// An empty result from keyText leaves the holder untouched and the cursor where it was.
void keyboard_Key::apply(bool pointIsPlain) {
    auto next = field_rules::keyText(updVar->get(), char_, pointIsPlain);
    if (!next) return;
    updVar->set(*next);
    // Keys add and remove at the end whatever the cursor does; the cursor only follows.
    std::string now = updVar->get();
    // Only keys given the keyboard's entry move its cursor. Esc, Ok, DEL, SPACE, OK and ESC are
    // built without it, and an empty text leaves the cursor alone.
    if (!keyboardEntry.empty() && !now.empty()) tk::call({keyboardEntry, "icursor", static_cast<long long>(now.size())});
}

// --- the keyboard ----------------------------------------------------------------------------

keyboard_KeyBoard::keyboard_KeyBoard(const std::string& parentFrame, int keyboardType, const std::string& valueType,
                                     tk::HolderPtr updVar_)
    : updVar(std::move(updVar_)),
      keyDict(look("black", 2, 1, 1)),
      specialKeyDict(look("black", 3, 2, 1)),
      delKeyDict(look("darkorange", 2, 1, 2)),
      spaceKeyDict(look("black", 2, 1, 11)),
      okKeyDict(look("green", 2, 1, 2)),
      escKeyDict(look("red", 2, 1, 2)),
      parent_(parentFrame) {
    // keyboard_DISABLED and unknown codes build nothing, so entry stays empty and
    // delEntryValOnclik and fitWidth return at once.
    if (keyboardType == keyboard_NUMPAD || keyboardType == keyboard_NUMPAD_MULTIPOINT)
        buildNumpad(parentFrame, keyboardType, valueType);
    else if (keyboardType == keyboard_QWERTY)
        buildQwerty(parentFrame);
}

void keyboard_KeyBoard::delEntryValOnclik() {
    if (!entry.empty()) tk::call({entry, "delete", 0, "end"});
}

// Keypad rows come first, then QWERTY rows with their special row, then Esc and Ok. Only one
// layout is ever built, so the other lists are empty.
std::vector<keyboard_Key*> keyboard_KeyBoard::allKeys() {
    std::vector<keyboard_Key*> keys;
    for (auto* list : {&numpadKeys, &rows})
        for (auto& row : *list)
            for (auto& k : row) keys.push_back(k.get());
    for (auto& k : specialNumpadKeys) keys.push_back(k.get());
    return keys;
}

void keyboard_KeyBoard::fitWidth(int maxWidth) {
    if (entry.empty()) return;
    auto width = [](const std::string& w) {
        // Pending geometry is computed first so reqwidth reflects the last width change.
        tk::call({"update", "idletasks"});
        return static_cast<int>(tk::eval({"winfo", "reqwidth", w}).as_int());
    };
    const std::string keys = keyboardFrame.empty() ? numpadFrame : keyboardFrame;
    // The keys first, a character at a time, down to three characters (SHIFT and SPACE still
    // read whole).
    std::vector<keyboard_Key*> all = allKeys();
    // Each pass narrows every key by one character. Every key starts at width 6 and all shrink
    // together, so the first key's width stands for all. The loop stops once the window or the key
    // frame fits, or at 3 characters, which is at most three passes.
    while (width(parent_) > maxWidth && width(keys) > maxWidth && !all.empty() && all.front()->width > 3) {
        for (keyboard_Key* k : all) {
            --k->width;
            tk::call({k->key, "configure", "-width", k->width});
        }
    }
    // Then the entry, in proportion.
    const int entryWidth = width(updVarFrame);
    if (entryWidth > maxWidth) {
        const long long chars = tk::eval({entry, "cget", "-width"}).as_int();
        // Example: 21 characters requesting 600 pixels with a 400 limit gives 21*400/600 - 1 = 13.
        // The extra character allows for padding, and the width never drops below 1.
        tk::call({entry, "configure", "-width", std::max(1LL, chars * maxWidth / entryWidth - 1)});
    }
}

void keyboard_KeyBoard::buildEntry(const std::string& parentFrame, int width) {
    updVarFrame = tk::child_path(parentFrame, "updvar");
    tk::call({"frame", updVarFrame, "-background", brenloCommonBg});
    tk::call({"grid", updVarFrame, "-row", 0, "-column", 0, "-sticky", "nsew"});
    // The entry takes the whole width above the keys: no empty cell beside it.
    tk::call({"grid", "columnconfigure", updVarFrame, 0, "-weight", 1});
    entry = tk::child_path(updVarFrame, "entry");
    tk::call({"entry", entry, "-textvariable", updVar->name(), "-justify", "center", "-width", width, "-font",
              "Calibri 16"});
    tk::call({"grid", entry, "-row", 0, "-column", 0, "-sticky", "nsew", "-padx", 2, "-pady", 2});
    clear_ = tk::make_void_command([this](const std::vector<std::string>&) { delEntryValOnclik(); }, "kbclear");
    // The widget's binding runs before the Entry class's, so the press still focuses the entry.
    tk::call({"bind", entry, "<Button-1>", clear_.name()});
}

void keyboard_KeyBoard::buildNumpad(const std::string& parentFrame, int keyboardType, const std::string& valueType) {
    buildEntry(parentFrame, 21);
    numpadFrame = tk::child_path(parentFrame, "numpad");
    tk::call({"frame", numpadFrame, "-background", brenloCommonBg});
    tk::call({"grid", numpadFrame, "-row", 1, "-column", 0, "-sticky", "nsew"});
    numpadKeys.resize(4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            std::string ch = NUMPAD_ROWS[r][c];
            auto k = std::make_unique<keyboard_Key>(numpadFrame, r, c, keyDict, ch, updVar, entry);
            // The keypad that takes several points gives every key the command that treats the
            // point as plain text.
            if (keyboardType == keyboard_NUMPAD_MULTIPOINT)
                tk::call({k->key, "configure", "-command", k->keyActionNoDotCtrlCommand()});
            // For "Int" values the point key stays in the grid but cannot be pressed.
            if (valueType == "Int" && ch == ".") tk::call({k->key, "configure", "-state", "disabled"});
            if (ch == "Del") tk::call({k->key, "configure", "-fg", "darkorange"});
            numpadKeys[static_cast<std::size_t>(r)].push_back(std::move(k));
        }
    }
    // Column 3 stays empty and takes no room.
    const int specialCol = 3 + 1;
    // specialKeyDict spans two rows, so Esc at row 0 fills rows 0 and 1 and Ok at row 2 fills rows
    // 2 and 3. Their order in specialNumpadKeys must match keyboard_ESC_NUMPAD_IND and
    // keyboard_OK_NUMPAD_IND.
    auto esc = std::make_unique<keyboard_Key>(numpadFrame, 0, specialCol, specialKeyDict, "Esc", updVar);
    tk::call({esc->key, "configure", "-fg", "red"});
    specialNumpadKeys.push_back(std::move(esc));
    auto ok = std::make_unique<keyboard_Key>(numpadFrame, 2, specialCol, specialKeyDict, "Ok", updVar);
    tk::call({ok->key, "configure", "-fg", "darkgreen"});
    specialNumpadKeys.push_back(std::move(ok));
}

void keyboard_KeyBoard::buildQwerty(const std::string& parentFrame) {
    buildEntry(parentFrame, 92);
    keyboardFrame = tk::child_path(parentFrame, "qwerty");
    tk::call({"frame", keyboardFrame, "-background", brenloCommonBg});
    tk::call({"grid", keyboardFrame, "-row", 1, "-column", 0, "-sticky", "nsew"});
    // Index 4 is keyboard_QWERTY_SPECIAL_CHARS_ROW_IND, filled after the character rows.
    rows.resize(5);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 17; ++c) {
            std::string ch = QWERTY_ROWS[r][c];
            auto k = std::make_unique<keyboard_Key>(keyboardFrame, r, c, keyDict, ch, updVar, entry);
            // SHIFT sits at row 2, column 0, the place the SHIFT index constants name.
            if (ch == "SHIFT") tk::call({k->key, "configure", "-fg", "darkorange"});
            rows[static_cast<std::size_t>(r)].push_back(std::move(k));
        }
    }
    // Push order must match keyboard_DEL_QWERTY_IND through keyboard_ESC_QWERTY_IND. Each key
    // starts where the previous one's span ends: DEL takes columns 0–1, SPACE 2–12, OK 13–14 and
    // ESC 15–16, the same 17 columns as the character rows.
    auto& special = rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND];
    int col = 0;
    special.push_back(std::make_unique<keyboard_Key>(keyboardFrame, 4, col, delKeyDict, "DEL", updVar));
    col += delKeyDict.colspan;
    special.push_back(std::make_unique<keyboard_Key>(keyboardFrame, 4, col, spaceKeyDict, "SPACE", updVar));
    col += spaceKeyDict.colspan;
    special.push_back(std::make_unique<keyboard_Key>(keyboardFrame, 4, col, okKeyDict, "OK", updVar));
    col += okKeyDict.colspan;
    special.push_back(std::make_unique<keyboard_Key>(keyboardFrame, 4, col, escKeyDict, "ESC", updVar));
}
