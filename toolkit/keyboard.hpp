// On-screen keyboards made of Tk buttons that edit the text of one value holder: a numeric keypad,
// a keypad that takes any number of points (dotted addresses) and a QWERTY keyboard.
//
// A keyboard is built into a window its user made; the user gives Esc, Ok (ESC, OK) and SHIFT
// their actions afterwards, finding them through the index constants below.
#pragma once

#include "toolkit/keyboard_codes.hpp"
#include "toolkit/tk/holder.hpp"
#include "toolkit/tk/tk.hpp"

#include <memory>
#include <string>
#include <vector>

// Positions of the special keys in a built keyboard's key lists.
constexpr int keyboard_ESC_NUMPAD_IND = 0;
constexpr int keyboard_OK_NUMPAD_IND = 1;
constexpr int keyboard_DEL_QWERTY_IND = 0;
constexpr int keyboard_SPACE_QWERTY_IND = 1;
constexpr int keyboard_OK_QWERTY_IND = 2;
constexpr int keyboard_ESC_QWERTY_IND = 3;
constexpr int keyboard_QWERTY_SPECIAL_CHARS_ROW_IND = 4;
constexpr int keyboard_QWERTY_SHIFT_CHAR_ROW_IND = 2;
constexpr int keyboard_QWERTY_SHIFT_CHAR_COL_IND = 0;

// The look of a key.
struct keyboard_KeyDict {
    std::string bg = "whitesmoke";
    std::string fg = "black";
    std::string activeBg = "whitesmoke";
    std::string activeFg = "black";
    int width = 6;     // characters
    int height = 2;    // text lines
    int rowspan = 1;
    int colspan = 1;
    int padx = 1;
    int pady = 1;
};

// One key: a Tk button whose command applies the key's text to the holder.
class keyboard_Key {
public:
    keyboard_Key(const std::string& parentFrame, int rowPos, int colPos, const keyboard_KeyDict& keyDict,
                 std::string keyChar, tk::HolderPtr updVar, std::string keyboardEntry = {});
    keyboard_Key(const keyboard_Key&) = delete;
    keyboard_Key& operator=(const keyboard_Key&) = delete;

    // Appends the key's text at the end of the holder's text (a point only when there is none
    // yet), Del removes the last character; the entry's cursor follows to the end.
    void keyAction();
    // The same, with the point taken as an ordinary character.
    void keyActionNoDotCtrl();
    // Tcl command names that run the two actions (to give a button one of them).
    const std::string& keyActionCommand() const { return action_.name(); }
    const std::string& keyActionNoDotCtrlCommand() const { return actionNoDot_.name(); }

    tk::HolderPtr updVar;
    std::string bg, fg, activeBg, activeFg;
    std::string char_;          // the text of the key, which is also what it appends
    int width, height, padx, pady, rowspan, colspan;
    std::string keyboardEntry;  // the keyboard's entry, or empty: only then does the cursor follow
    std::string key;            // the Tk button

private:
    void apply(bool pointIsPlain);
    tk::Command action_;
    tk::Command actionNoDot_;
};

using keyboard_KeyRow = std::vector<std::unique_ptr<keyboard_Key>>;

class keyboard_KeyBoard {
public:
    // Builds the layout `keyboardType` into rows 0 and 1 of column 0 of `parentFrame`'s grid.
    // `valueType` "Int" disables the point key of the keypads. A code other than
    // keyboard_QWERTY, keyboard_NUMPAD and keyboard_NUMPAD_MULTIPOINT builds nothing.
    keyboard_KeyBoard(const std::string& parentFrame, int keyboardType, const std::string& valueType,
                      tk::HolderPtr updVar);
    keyboard_KeyBoard(const keyboard_KeyBoard&) = delete;
    keyboard_KeyBoard& operator=(const keyboard_KeyBoard&) = delete;

    // A left click into the entry empties it, and with it the holder.
    void delEntryValOnclik();

    // Makes the keyboard no wider than `maxWidth` pixels when it is wider: the keys become
    // narrower (every key keeps its place, its text and its action), then the entry. A keyboard
    // that fits keeps its size. Call before its window is shown (it lays the window out).
    void fitWidth(int maxWidth);

    tk::HolderPtr updVar;
    std::string updVarFrame;
    std::string entry;           // empty when nothing was built
    std::string numpadFrame;     // keypads
    std::string keyboardFrame;   // QWERTY
    std::vector<keyboard_KeyRow> numpadKeys;   // keypads: 7 8 9 / 4 5 6 / 1 2 3 / 0 . Del
    keyboard_KeyRow specialNumpadKeys;         // keypads: Esc, Ok
    std::vector<keyboard_KeyRow> rows;         // QWERTY: four rows of 17 keys, then DEL SPACE OK ESC

    keyboard_KeyDict keyDict;
    keyboard_KeyDict specialKeyDict;
    keyboard_KeyDict delKeyDict;
    keyboard_KeyDict spaceKeyDict;
    keyboard_KeyDict okKeyDict;
    keyboard_KeyDict escKeyDict;

private:
    void buildEntry(const std::string& parentFrame, int width);
    void buildNumpad(const std::string& parentFrame, int keyboardType, const std::string& valueType);
    void buildQwerty(const std::string& parentFrame);
    std::vector<keyboard_Key*> allKeys();
    std::string parent_;
    tk::Command clear_;
};
