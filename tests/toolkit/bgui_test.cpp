/*
 * Tests bgui_GuiElement, the form field built from a guiElementDict, on the fixture's frame and
 * top-level. They cover the grid columns each kind of field takes, the names of its parts and the
 * defaults they resolve to, and how a typed text is evaluated on Return, on the enter button, on
 * the arrows and from the keyboard popups. They also cover limits, text length and Latin-1 checks,
 * secret fields, and values the program sets in the middle of an edit. The last tests cover
 * hiding, forgetting, disabling and enabling. Outcomes are read back from the holder (updateVar),
 * from Tk's grid and configuration, from the focus, and from the message boxes the fixture records
 * in `boxes`.
 */
#include "toolkit/bgui.hpp"
#include "foundation/images_dir.hpp"

#include "foundation/common_gui.hpp"
#include "toolkit/keyboard_codes.hpp"
#include "widget_support.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

// A minimal field dict: an Entry of content kind `content` bound to `holder`. The default argument
// makes a fresh holder on every call, so two fields share a value only when a test passes them the
// same holder.
guiElementDict entryDict(const std::string& content, tk::HolderPtr holder = tk::Holder::create()) {
    guiElementDict d;
    d.wdgType = "Entry";
    d.wdgContent = content;
    d.updateVar = std::move(holder);
    return d;
}

// The same dict as entryDict but of type SelectH, the kind whose value sits in a container between
// a decrement and an increment arrow.
guiElementDict selectDict(const std::string& content, tk::HolderPtr holder = tk::Holder::create()) {
    guiElementDict d = entryDict(content, std::move(holder));
    d.wdgType = "SelectH";
    return d;
}

} // namespace

// Fixture for single fields: make() builds an element in the shared frame, and children() counts
// what the frame holds so a failed construction can be checked for leftovers.
class Field : public WidgetTest {
protected:
    // Built and shown: pointer events reach only mapped widgets.
    std::unique_ptr<bgui_GuiElement> make(const guiElementDict& d, int row = 0, int col = 0) {
        // Passing `top` gives the element a top-level to place its keyboard popup against;
        // WithoutATopLevelThePopupGetsNoPosition builds one without it.
        auto el = std::make_unique<bgui_GuiElement>(frame, row, col, d, top);
        tk::update();
        return el;
    }
    // Counts the frame's Tk children, the whole widgets placed so far, not the rows or cells they
    // fill.
    int children() { return static_cast<int>(tk::eval({"winfo", "children", frame}).list().size()); }
};

// --- construction and layout -----------------------------------------------------------------

TEST_F(Field, ColumnsFollowTheKindOfField) {
    // One row of expected layout: the columns are absolute, computed from the start column c, and
    // -1 says the widget must not exist at all.
    struct Case {
        const char* name;
        const char* type;
        bool label;
        std::optional<int> keyboard;
        bool enter;
        int colSpanLabel, colSpanWdg;
        int value, kbd, enterCol;   // -1: no such widget
    };
    // Starting at column 2 keeps every offset visible. With a label the value lands at c+1 and the
    // keyboard button one colSpanWdg after it ("wide entry": 3+1+3 = c+4). An entry's enter button
    // comes three columns after its value and a selector's two.
    const int c = 2;
    const Case cases[] = {
        {"entry, keyboard, enter", "Entry", true, keyboard_NUMPAD, true, 1, 1, c + 1, c + 2, c + 4},
        {"entry without keyboard", "Entry", true, std::nullopt, true, 1, 1, c + 1, -1, c + 4},
        {"selector", "SelectH", true, keyboard_NUMPAD, true, 1, 1, c + 1, c + 2, c + 3},
        {"no label", "Entry", false, keyboard_QWERTY, true, 1, 1, c, c + 1, c + 3},
        {"wide label", "Entry", true, std::nullopt, false, 2, 1, c + 1, -1, -1},
        {"wide entry", "Entry", true, keyboard_NUMPAD, false, 1, 3, c + 1, c + 4, -1},
        {"fixed ignores buttons", "Fixed", true, keyboard_NUMPAD, true, 1, 1, c + 1, -1, -1},
    };
    // Each case gets its own row so the fields do not overlap; the row check at the end reads it
    // back as row-1 because of the post-increment.
    int row = 0;
    for (const auto& k : cases) {
        // Every case starts from an "Int" entry and then overrides the type and the layout flags,
        // so only those fields differ between cases.
        guiElementDict d = entryDict("Int");
        d.wdgType = k.type;
        d.withLabel = k.label;
        d.withKeyboard = k.keyboard;
        d.withEnter = k.enter;
        d.colSpanLabel = k.colSpanLabel;
        d.colSpanWdg = k.colSpanWdg;
        auto el = make(d, row++, c);
        if (k.label) {
            EXPECT_EQ(column(el->Label), c) << k.name;
            EXPECT_EQ(grid(el->Label).at("-columnspan"), std::to_string(k.colSpanLabel)) << k.name;
        }
        // A selector grids its container on the parent and its widget inside it, so the column on
        // the parent is the container's when there is one.
        std::string valueOnParent = el->container.empty() ? el->widget : el->container;
        EXPECT_EQ(column(valueOnParent), k.value) << k.name;
        // The button must be absent exactly when the table says -1; its column is only checked
        // when it exists.
        EXPECT_EQ(el->btnKeyboard.empty(), k.kbd < 0) << k.name;
        if (k.kbd >= 0) {
            EXPECT_EQ(column(el->btnKeyboard), k.kbd) << k.name;
        }
        EXPECT_EQ(el->btnEnter.empty(), k.enterCol < 0) << k.name;
        if (k.enterCol >= 0) {
            EXPECT_EQ(column(el->btnEnter), k.enterCol) << k.name;
            // The enter button always spans two grid columns, whatever the field's own spans.
            EXPECT_EQ(grid(el->btnEnter).at("-columnspan"), "2") << k.name;
        }
        // The row is read from the label when there is one, else from the value's widget on the
        // parent, so label-less cases are still checked.
        EXPECT_EQ(grid(el->Label.empty() ? valueOnParent : el->Label).at("-row"), std::to_string(row - 1)) << k.name;
    }
}

// Checks that a selector names its widget and arrows from wdgName and grids all three inside its
// container.
TEST_F(Field, SelectorArrowsSitInTheirContainerAndCarryTheFieldsName) {
    guiElementDict d = selectDict("Float");
    d.wdgName = "torqueMax";
    d.colSpanWdg = 2;
    auto el = make(d);
    EXPECT_EQ(lastName(el->widget), "torqueMax");
    EXPECT_EQ(lastName(el->btnDec), "torqueMax_btnDec");
    EXPECT_EQ(lastName(el->btnInc), "torqueMax_btnInc");
    // The arrows are gridded with -in the container, not directly on the frame.
    EXPECT_EQ(grid(el->btnDec).at("-in"), el->container);
    EXPECT_EQ(column(el->btnDec), 0);
    // The value sits between the arrows at column 1 and spans colSpanWdg (2 here), which pushes
    // the increment arrow to column 2.
    EXPECT_EQ(column(el->widget), 1);
    EXPECT_EQ(grid(el->widget).at("-columnspan"), "2");
    EXPECT_EQ(column(el->btnInc), 2);
    // A numeric selector shows its value in an Entry; the "Values" selector below shows it in a
    // Label instead.
    EXPECT_EQ(tk::call({"winfo", "class", el->widget}), "Entry");

    guiElementDict v = selectDict("Values");
    v.opts = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"Off", "On"});
    v.defaultVal = "Off";
    auto unnamed = make(v, 1);
    EXPECT_EQ(tk::call({"winfo", "class", unnamed->widget}), "Label");
    // Without a wdgName the arrows keep only their suffix as the last part of the path.
    EXPECT_EQ(lastName(unnamed->btnDec), "_btnDec");
    EXPECT_EQ(lastName(unnamed->btnInc), "_btnInc");
}

// Checks that settings given once (label background, active background, border width) reach every
// button, and that unset ones take the element's fixed defaults.
TEST_F(Field, ResolvedDefaultsReachTheWidgets) {
    guiElementDict d = selectDict("Int");
    d.withLabel = true;
    d.bgLabel = "steelblue";
    d.activeBgWdg = "yellow";
    d.borderWidthWdg = 2;
    d.withKeyboard = keyboard_NUMPAD;
    d.withEnter = true;
    auto el = make(d);
    // All four buttons take the label's background rather than a widget colour of their own.
    for (const auto& b : {el->btnDec, el->btnInc, el->btnKeyboard, el->btnEnter}) {
        EXPECT_EQ(cget(b, "-bg"), "steelblue") << b;
        EXPECT_EQ(cget(b, "-activebackground"), "yellow") << b;
        EXPECT_EQ(cget(b, "-bd"), "2") << b;
    }
    EXPECT_EQ(cget(el->widget, "-bd"), "2");
    // The arrow and keyboard buttons get fixed pixel sizes, independent of the dict.
    EXPECT_EQ(cget(el->btnDec, "-width"), "20");
    EXPECT_EQ(cget(el->btnDec, "-height"), "18");
    EXPECT_EQ(cget(el->btnKeyboard, "-width"), "34");
    EXPECT_EQ(cget(el->Label, "-font"), "Calibri 12");
    EXPECT_EQ(cget(el->Label, "-width"), "15");
    EXPECT_EQ(cget(el->widget, "-justify"), "center");
    EXPECT_EQ(cget(el->widget, "-disabledbackground"), "lightgray");
    EXPECT_EQ(el->labelTxtVar->get(), "");
    // With no opts given, a selector gets a three-entry option list of its own.
    EXPECT_EQ(*el->opts, (std::vector<std::string>{"Option-1", "Option-2", "Option-3"}));

    guiElementDict other = selectDict("Int");
    auto second = make(other, 1);
    EXPECT_NE(el->opts.get(), second->opts.get());   // each element its own default list
}

TEST_F(Field, KeyboardCodesAndArrowCommands) {
    guiElementDict d = selectDict("Int");
    d.withKeyboard = keyboard_QWERTY;   // 0 is a given code
    auto el = make(d);
    EXPECT_FALSE(el->btnKeyboard.empty());
    EXPECT_EQ(cget(el->btnKeyboard, "-state"), "normal");
    // With the default callbacks on, each arrow is given a Tk command.
    EXPECT_FALSE(cget(el->btnInc, "-command").empty());

    guiElementDict off = selectDict("Int");
    // keyboard_DISABLED still builds the keyboard button, but disabled and grey; NoDefaultCB
    // leaves the arrows without commands, so the click below leaves "5" alone.
    off.withKeyboard = keyboard_DISABLED;
    off.NoDefaultCB = 1;
    auto el2 = make(off, 1);
    EXPECT_EQ(cget(el2->btnKeyboard, "-state"), "disabled");
    EXPECT_EQ(cget(el2->btnKeyboard, "-bg"), "grey");
    EXPECT_EQ(cget(el2->btnDec, "-command"), "");
    EXPECT_EQ(cget(el2->btnInc, "-command"), "");
    el2->updateVar->set("5");
    click(el2->btnInc);
    EXPECT_EQ(el2->updateVar->get(), "5");
}

// Checks that the element keeps the holder it was given rather than making its own, and writes its
// default into it over the holder's "1.0".
TEST_F(Field, TheDefaultGoesIntoTheSharedHolder) {
    auto holder = tk::Holder::create(tk::Holder::Kind::Text, "1.0");
    guiElementDict d = selectDict("Float", holder);
    d.defaultVal = 0.5;
    auto el = make(d);
    EXPECT_EQ(el->updateVar.get(), holder.get());
    EXPECT_EQ(holder->get(), "0.5");
    EXPECT_EQ(el->currVal, "0.5");
    // The default counts as the reference text (currVal), so a freshly built field reports no
    // change.
    EXPECT_FALSE(el->valChanged);
}

// Checks that the other kinds build their widget but ignore keyboard, enter and arrows, and keep
// currVal at "0" whatever their default.
TEST_F(Field, OtherKindsHaveNoButtonsAndNoTracking) {
    for (const char* type : {"DropDown", "Text", "Fixed", "Button"}) {
        guiElementDict d = entryDict("Int");
        d.wdgType = type;
        d.withKeyboard = keyboard_NUMPAD;
        d.withEnter = true;
        d.defaultVal = "hello";
        d.heightWdg = 2;
        auto el = make(d);
        EXPECT_FALSE(el->widget.empty()) << type;
        EXPECT_TRUE(el->btnKeyboard.empty() && el->btnEnter.empty() && el->btnDec.empty()) << type;
        EXPECT_EQ(el->currVal, "0") << type;
    }
    guiElementDict t = entryDict("Text");
    t.wdgType = "Text";
    t.defaultVal = "hello";
    auto text = make(t);
    // A Text widget shows the default but does not write typing back into the holder: after the
    // insert the holder still reads "hello".
    EXPECT_EQ(tk::call({text->widget, "get", "1.0", "end-1c"}), "hello");
    tk::call({text->widget, "insert", "end", " world"});
    EXPECT_EQ(text->updateVar->get(), "hello");

    guiElementDict f = entryDict("Text");
    f.wdgType = "Fixed";
    f.defaultVal = "shown";
    auto fixed = make(f);
    EXPECT_EQ(cget(fixed->widget, "-text"), "shown");
    // A Fixed field's label follows its holder, and a text in brackets is shown as written, not
    // run as a Tcl script.
    fixed->updateVar->set("[exit]");
    EXPECT_EQ(cget(fixed->widget, "-text"), "[exit]");

    guiElementDict u = entryDict("Int");
    // An unknown type builds no value widget; only the label is placed.
    u.wdgType = "Slider";
    u.withLabel = true;
    int before = children();
    auto unknown = make(u);
    EXPECT_TRUE(unknown->widget.empty());
    EXPECT_EQ(children(), before + 1);   // the label alone
}

// Checks a label-only element, and what a construction leaves behind when a needed key is missing.
TEST_F(Field, LabelOnlyAndMissingKeys) {
    guiElementDict l;
    l.onlyLabel = true;
    l.wdgType = "Entry";
    l.labelTxt = "Title";
    // A label-only element has no holder, no widget and an empty widgetType, and its label text
    // comes from labelTxt.
    auto label = make(l, 0, 3);
    EXPECT_EQ(column(label->Label), 3);
    EXPECT_EQ(label->labelTxtVar->get(), "Title");
    EXPECT_TRUE(label->widget.empty());
    EXPECT_EQ(label->updateVar, nullptr);
    EXPECT_EQ(label->widgetType, "");

    int before = children();
    // A dict with no holder fails before anything is placed, label included.
    guiElementDict noHolder;
    noHolder.wdgType = "Entry";
    noHolder.wdgContent = "Int";
    noHolder.withLabel = true;
    EXPECT_THROW(make(noHolder), std::exception);
    EXPECT_EQ(children(), before);   // nothing placed

    guiElementDict noContent = entryDict("Int");
    // A missing content kind fails later, after the label is already placed, so one widget stays
    // behind.
    noContent.wdgContent.reset();
    noContent.withLabel = true;
    EXPECT_THROW(make(noContent), std::exception);
    EXPECT_EQ(children(), before + 1);   // the label stays

    guiElementDict badColour = entryDict("Int");
    // A colour Tk does not know surfaces as Tk's own error from the configuration.
    badColour.bgWdg = "no-such-colour";
    EXPECT_THROW(make(badColour), tk::TclError);
}

// Points the image folder at an empty directory so the button images cannot load; the field must
// then fail and remove what it had placed.
TEST_F(Field, AMissingButtonImageFailsTheField) {
    auto dir = std::filesystem::temp_directory_path() / ("axion_noimgs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    axion::setImagesDir(dir);
    int before = children();
    EXPECT_THROW(make(entryDict("Int")), tk::TclError);
    // Setting the folder back to empty restores the normal image lookup, so the next construction
    // succeeds.
    axion::setImagesDir({});
    std::filesystem::remove_all(dir);
    EXPECT_EQ(children(), before);
    EXPECT_NO_THROW(make(entryDict("Int")));
}

// --- typing, evaluation and arrows -----------------------------------------------------------

TEST_F(Field, ReturnEvaluatesAndMovesTheFocusToTheLabel) {
    // Checks Return on a two-decimal Float field: the text is evaluated and the focus moves off
    // the entry.
    guiElementDict d = entryDict("Float");
    d.decVals = 2;
    d.withLabel = true;
    d.defaultVal = 0.5;
    std::vector<std::string> after;
    // Records the event type each evaluation reports, in order, so the test can count evaluations
    // per key.
    d.afterEvalCB = [&](const bgui_Event& e) { after.push_back(e.type); };
    auto el = make(d);

    struct Case {
        const char* typed;
        const char* shown;
    };
    std::string focusAfter;
    // Two decimals with trailing zeros dropped down to one: "2" shows "2.0", "1.505" shows "1.5",
    // "0.125" shows "0.12", and the surrounding blanks of " 2.345 " are ignored before rounding to
    // "2.35".
    for (const Case& c : {Case{"1.505", "1.5"}, Case{"2", "2.0"}, Case{"0.125", "0.12"}, Case{" 2.345 ", "2.35"}}) {
        // The steps run while the window holds the input focus, so focus moves and the FocusOut
        // they cause really happen.
        whileFocused([&] {
            focusOn(el->widget);
            after.clear();
            el->updateVar->set(c.typed);
            key(el->widget, "<Return>");
            focusAfter = focused();
        });
        EXPECT_EQ(el->updateVar->get(), c.shown) << c.typed;
        // Return moves the focus to the field's label.
        EXPECT_EQ(focusAfter, el->Label) << c.typed;
        // The entry lost the focus: its focus-out evaluates once more.
        EXPECT_EQ(after, (std::vector<std::string>{"Return", "FocusOut"})) << c.typed;
    }
    EXPECT_TRUE(boxes->shown().empty());

    // The keypad's Enter evaluates too but keeps the focus on the entry, so no FocusOut follows
    // and only one evaluation is reported.
    whileFocused([&] {
        focusOn(el->widget);
        after.clear();
        el->updateVar->set("3");
        key(el->widget, "<KP_Enter>");
        focusAfter = focused();
    });
    EXPECT_EQ(el->updateVar->get(), "3.0");
    EXPECT_EQ(focusAfter, el->widget);
    EXPECT_EQ(after, std::vector<std::string>{"KP_Enter"});
}

// Checks that any text that is not a whole number is replaced by the default, with one error box
// naming that default.
TEST_F(Field, AnInvalidNumberGetsTheDefaultAndABox) {
    guiElementDict d = entryDict("Int");
    d.defaultVal = 300;
    d.withEnter = true;
    auto el = make(d);
    // "7.0", an empty text, "inf" and a comma decimal all count as invalid for "Int".
    for (const char* bad : {"7.0", "", "inf", "1,5"}) {
        boxes->clear();
        el->updateVar->set(bad);
        // Invoking the enter button runs the same evaluation as Return.
        tk::call({el->btnEnter, "invoke"});
        EXPECT_EQ(el->updateVar->get(), "300") << bad;
        ASSERT_EQ(boxes->shown().size(), 1u) << bad;
        EXPECT_EQ(boxes->shown()[0].kind, "error");
        EXPECT_EQ(boxes->shown()[0].title, "Error");
        EXPECT_EQ(boxes->shown()[0].text, "Invalid value!\nResetting to default value: 300");
    }
    // Blanks, a plus sign and leading zeros are accepted ("7"), as are underscores between digits
    // ("1000").
    el->updateVar->set(" +007 ");
    el->entryEval();
    EXPECT_EQ(el->updateVar->get(), "7");
    el->updateVar->set("1_000");
    el->entryEval();
    EXPECT_EQ(el->updateVar->get(), "1000");
}

// Checks fixed limits by clamping: 120 gives the maximum 99 and -5 the minimum 0.
TEST_F(Field, LimitsFixedAndLive) {
    guiElementDict d = selectDict("Int");
    d.minVal = 0;
    d.maxVal = 99;
    auto el = make(d);
    el->updateVar->set("120");
    el->entryEval();
    EXPECT_EQ(el->updateVar->get(), "99");
    el->updateVar->set("-5");
    el->entryEval();
    EXPECT_EQ(el->updateVar->get(), "0");

    // A page moves the limits through the element's own fields.
    auto other = tk::Holder::create(tk::Holder::Kind::Text, "10");
    // With a live maximum of 10 and upperLimitStep -1 the upper bound is 10 - 1 = 9; after the
    // holder changes to 20 an arrow press from 50 clamps to 19.
    el->maxUpdateVar = other;
    el->upperLimitStep = -1;
    el->updateVar->set("50");
    el->entryEval();
    EXPECT_EQ(el->updateVar->get(), "9");
    other->set("20");
    el->updateVar->set("50");
    click(el->btnInc);
    EXPECT_EQ(el->updateVar->get(), "19");

    // A live limit that reads as no number stops the evaluation: no box, nothing written.
    other->set("abc");
    el->updateVar->set("xyz");
    // The failure comes out as field_rules::RuleError and leaves the field's text as typed.
    EXPECT_THROW(el->entryEval(), field_rules::RuleError);
    EXPECT_EQ(el->updateVar->get(), "xyz");
    EXPECT_TRUE(boxes->shown().empty());

    // A page can hold a limit in either form; a lone whole limit is written as held.
    guiElementDict f = entryDict("Float");
    f.decVals = 2;
    auto fl = make(f, 1);
    // A whole 70 held as an int writes the clamped value as "70", even for a Float field; 80 over
    // a 70.0 held as a double writes "70.0".
    fl->maxVal = 70;
    fl->updateVar->set("70.00");
    fl->entryEval();
    EXPECT_EQ(fl->updateVar->get(), "70");
    fl->maxVal = 70.0;
    fl->updateVar->set("80");
    fl->entryEval();
    EXPECT_EQ(fl->updateVar->get(), "70.0");
}

// Checks that a Text field's maxVal is a character count enforced on key release, not on
// focus-out.
TEST_F(Field, TextEntriesAreCutAtTheKeyRelease) {
    guiElementDict d = entryDict("Text");
    d.maxVal = 16;
    auto el = make(d);
    std::string atMax;
    whileFocused([&] {
        boxes->clear();
        focusOn(el->widget);
        el->updateVar->set("0123456789abcdef");
        // Exactly 16 characters pass without a box; the 17-character text below is cut back to 16
        // with one box.
        key(el->widget, "<KeyRelease-a>");
        atMax = el->updateVar->get();
        el->updateVar->set("0123456789abcdefX");
        key(el->widget, "<KeyRelease-a>");
    });
    EXPECT_EQ(atMax, "0123456789abcdef");
    EXPECT_EQ(el->updateVar->get(), "0123456789abcdef");
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].title, "Error");
    EXPECT_EQ(boxes->shown()[0].text, "Too Many Characters Inserted!");
    // Text fields bind nothing to FocusOut, so leaving the field does not evaluate again.
    EXPECT_EQ(tk::call({"bind", el->widget, "<FocusOut>"}), "");
}

TEST_F(Field, ATextWithACharacterBeyondLatin1IsRefusedAndTheFieldGetsBackItsTextBeforeTheEdit) {
    guiElementDict d = entryDict("Text");
    d.maxVal = 16;
    d.withKeyboard = keyboard_QWERTY;
    auto el = make(d);
    // An omega (U+03A9) typed or pasted over "Prog 1": no part of "Prog \u03A9X" may stay, or it
    // would later be uploaded as "Prog X".
    const std::string typed = "Prog \xCE\xA9X";
    const std::string box = "Invalid value \"" + typed + "\": a character the controller cannot hold.";
    // Three ways to commit the same text: Return, a key release, and OK on the QWERTY popup.
    const std::vector<std::pair<const char*, std::function<void()>>> commits = {
        {"Return", [&] { whileFocused([&] { focusOn(el->widget); typeOver(el->widget, typed); key(el->widget, "<Return>"); }); }},
        {"key release", [&] { whileFocused([&] { focusOn(el->widget); typeOver(el->widget, typed); key(el->widget, "<KeyRelease-a>"); }); }},
        {"keyboard Ok", [&] {
             click(el->btnKeyboard);
             tk::update();
             // Typed into the popup's entry; the text before the popup is the one before.
             typeOver(el->keyboard->entry, typed);
             // The popup's OK key, in the special-characters row, commits what was typed there.
             click(el->keyboard->rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND][keyboard_OK_QWERTY_IND]->key);
         }},
    };
    for (const auto& [how, commit] : commits) {
        // Evaluating "Prog 1" first makes it the field's accepted text, the one a refused edit
        // must give back.
        el->updateVar->set("Prog 1");
        el->entryEval();
        boxes->clear();
        commit();
        ASSERT_EQ(boxes->shown().size(), 1u) << how;
        EXPECT_EQ(boxes->shown()[0].title, "Error") << how;
        EXPECT_EQ(boxes->shown()[0].text, box) << how;
        EXPECT_EQ(el->updateVar->get(), "Prog 1") << how;
    }
    // After OK the popup is either unnamed or no longer exists.
    EXPECT_FALSE(el->popup.empty() && tk::exists(el->popup));
    // Latin-1 accents are characters the controller holds: no box.
    boxes->clear();
    // A Latin-1 accent given in UTF-8 is accepted and held as its single Latin-1 byte.
    typeOver(el->widget, "Vis \xC3\xA9" "crou");
    el->entryEval();
    EXPECT_EQ(el->updateVar->get(), "Vis \xE9" "crou");
    EXPECT_TRUE(boxes->shown().empty());
}

// An entry left on the screen after its element has gone takes its holder's changes and the
// operator's typing without a failure (it no longer asks the element about them).
TEST_F(Field, AnEntryThatOutlivesItsElementStillTakesChanges) {
    guiElementDict d = entryDict("Text");
    auto el = make(d);
    const std::string entry = el->widget;
    auto holder = el->updateVar;
    // Destroys the element while its entry widget and holder stay alive.
    el.reset();
    holder->set("after");
    tk::call({entry, "insert", "end", "!"});
    tk::update();
    EXPECT_EQ(holder->get(), "after!");
    // caught() collects the errors raised in Tk callbacks; none may come from the orphaned entry.
    EXPECT_TRUE(caught().empty()) << caught().front();
}

// Checks a secret Int field: a refused text restores the last accepted value, and the box gives
// the allowed range instead of repeating the text.
TEST_F(Field, ASecretOutOfItsLimitsIsRefusedAndTheFieldGetsBackItsValueWithABoxThatShowsNoValue) {
    guiElementDict d = entryDict("Int");
    d.minVal = 0;
    d.maxVal = 65535;
    d.defaultVal = 0;
    d.withKeyboard = keyboard_NUMPAD;
    auto el = make(d);
    // secret is set after construction, as a page does for a passcode field.
    el->secret = true;
    const char* refused = "Invalid value!\nEnter a whole number from 0 to 65535.";
    struct Case {
        const char* typed;
        const char* shown;   // after the evaluation
        bool box;
    };
    // Out of range, beyond any integer, not a number or empty all go back to "1234" with a box;
    // 65535, " 0042 " (as "42") and 0 are accepted without one.
    for (const Case& c : {Case{"70000", "1234", true}, Case{"-1", "1234", true}, Case{"1e300", "1234", true},
                          Case{"12a", "1234", true}, Case{"", "1234", true}, Case{"65535", "65535", false},
                          Case{" 0042 ", "42", false}, Case{"0", "0", false}}) {
        // Each case starts from an evaluated "1234", the value a refused text goes back to.
        el->updateVar->set("1234");
        el->entryEval();
        boxes->clear();
        typeOver(el->widget, c.typed);
        el->entryEval();
        EXPECT_EQ(el->updateVar->get(), c.shown) << c.typed;
        ASSERT_EQ(boxes->shown().size(), c.box ? 1u : 0u) << c.typed;
        if (c.box) {
            EXPECT_EQ(boxes->shown()[0].text, refused) << c.typed;
        }
    }
    // Through the keypad the same.
    el->updateVar->set("1234");
    boxes->clear();
    click(el->btnKeyboard);
    tk::update();
    typeOver(el->keyboard->entry, "99999");
    click(el->keyboard->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key);
    EXPECT_EQ(el->updateVar->get(), "1234");
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].text, refused);
    // A value no edit brought (loaded from a file) stays as it is: the field has nothing earlier.
    el->updateVar->set("12a");
    boxes->clear();
    el->entryEval();
    EXPECT_EQ(el->updateVar->get(), "12a");
    EXPECT_EQ(boxes->shown().size(), 1u);
}

// A value the program sets while the operator edits (a program switch, a unit change) ends the
// edit: a refused text typed after it gives back that value, never the one before the edit
// began. Also when the program sets the very text the field shows.
TEST_F(Field, AValueTheProgramSetsSurvivesARefusedEdit) {
    // Checks that a value the program sets during an edit becomes the one a refused text goes back
    // to, for two secret passcodes and a Latin-1 name.
    struct Case {
        const char* what;
        const char* content;
        bool secret;
        const char* programSets;
        const char* refused;   // typed after it
    };
    for (const Case& c : {Case{"passcode", "Int", true, "5678", "12a"},
                          Case{"passcode, the text shown", "Int", true, "12", "12a"},
                          Case{"name", "Text", false, "Prog 2", "Prog \xCE\xA9"}}) {
        guiElementDict d = entryDict(c.content);
        d.minVal = 0;
        d.maxVal = 9999;
        auto el = make(d);
        el->secret = c.secret;
        el->updateVar->set("1234");
        el->entryEval();
        // Typing starts an edit from the accepted "1234"; the program's value then arrives in the
        // middle of it.
        typeOver(el->widget, "12");
        el->updateVar->set(c.programSets);
        boxes->clear();
        // The refused text is a non-number for the passcodes and a character beyond Latin-1 for
        // the name.
        typeOver(el->widget, c.refused);
        el->entryEval();
        EXPECT_EQ(el->updateVar->get(), c.programSets) << c.what;
        EXPECT_EQ(boxes->shown().size(), 1u) << c.what;
    }
}

// Checks arrow steps with limits 0 to 99 and default 98: a press steps by one, clamps, and takes
// the focus.
TEST_F(Field, ArrowsStepAndTakeTheFocus) {
    guiElementDict d = selectDict("Int");
    d.minVal = 0;
    d.maxVal = 99;
    d.defaultVal = 98;
    auto el = make(d);
    // 98 steps to 99 and marks the field changed; a second press stays at the maximum 99.
    click(el->btnInc);
    EXPECT_EQ(el->updateVar->get(), "99");
    EXPECT_TRUE(el->valChanged);
    click(el->btnInc);
    EXPECT_EQ(el->updateVar->get(), "99");
    EXPECT_EQ(focused(), el->btnInc);
    el->updateVar->set("0");
    click(el->btnDec);
    EXPECT_EQ(el->updateVar->get(), "0");
    EXPECT_EQ(focused(), el->btnDec);

    // A non-number under an arrow is reset to the default 98 with the usual box, and the arrow
    // still takes the focus.
    el->updateVar->set("nope");
    click(el->btnInc);
    EXPECT_EQ(el->updateVar->get(), "98");
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].text, "Invalid value!\nResetting to default value: 98");
    EXPECT_EQ(focused(), el->btnInc);

    guiElementDict v = selectDict("Values");
    v.opts = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"Angle", "Torque", "Off"});
    v.defaultVal = "Off";
    // On a "Values" selector the arrows walk the option list: at the last option "Off" the
    // increment stays put, the decrement goes to "Torque".
    auto opt = make(v, 1);
    click(opt->btnInc);
    EXPECT_EQ(opt->updateVar->get(), "Off");
    click(opt->btnDec);
    EXPECT_EQ(opt->updateVar->get(), "Torque");
    // The shared option list is read at every press.
    v.opts->push_back("Auto");
    opt->updateVar->set("Off");
    click(opt->btnInc);
    EXPECT_EQ(opt->updateVar->get(), "Auto");

    // A text that is no option: the press fails, changes nothing and leaves the focus.
    tk::call({"focus", opt->btnDec});
    opt->updateVar->set("Nothing");
    click(opt->btnInc);
    EXPECT_EQ(opt->updateVar->get(), "Nothing");
    EXPECT_EQ(focused(), opt->btnDec);
    // The failed press shows up as exactly one caught callback error.
    EXPECT_EQ(caught().size(), 1u);
    // Evaluating a text that is no option resets it to the default "Off".
    opt->entryEval();
    EXPECT_EQ(opt->updateVar->get(), "Off");
}

// Checks that a rule a page binds to an arrow's release runs before the step and can ask whether
// the step will run.
TEST_F(Field, APageRuleOnTheArrowRunsFirstAndKnowsWhetherTheStepHappens) {
    guiElementDict d = selectDict("Int");
    d.defaultVal = 5;
    auto el = make(d);
    std::vector<std::pair<std::string, bool>> seen;
    tk::Command rule = tk::make_void_command([&](const std::vector<std::string>& w) {
        // Records the value at rule time and what bgui_arrowStepWillRun says for the arrow's path.
        seen.emplace_back(el->updateVar->get(), bgui_arrowStepWillRun(w.at(0)));
    });
    // The leading "+" adds the rule to the arrow's release bindings instead of replacing them.
    tk::call({"bind", el->btnInc, "<ButtonRelease-1>", "+" + rule.name() + " %W"});

    click(el->btnInc);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("5"), true));   // before the step, which happens
    EXPECT_EQ(el->updateVar->get(), "6");

    // Released off the arrow: the rule runs, the step does not.
    tk::call({"event", "generate", el->btnInc, "<Enter>"});
    // Press inside, leave, then release: the pointer is off the arrow at release, so Tk's button
    // runs no command.
    tk::call({"event", "generate", el->btnInc, "<ButtonPress-1>", "-x", 2, "-y", 2});
    tk::call({"event", "generate", el->btnInc, "<Leave>"});
    tk::call({"event", "generate", el->btnInc, "<ButtonRelease-1>", "-x", 2, "-y", 2});
    gui::pump();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].second);
    EXPECT_EQ(el->updateVar->get(), "6");

    // Disabled: the rule still runs, the step does not.
    el->disableElementWidgets();
    click(el->btnInc);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[2].second);
    EXPECT_EQ(el->updateVar->get(), "6");
}

// Checks change tracking on a Float field with default 5.0, by text compared with currVal.
TEST_F(Field, ChangeTracking) {
    guiElementDict d = entryDict("Float");
    d.defaultVal = 5.0;
    auto el = make(d);
    EXPECT_FALSE(el->getValChanged());
    // The comparison is by text: "5" and "5.0 " both differ from the default's text.
    el->updateVar->set("5");
    EXPECT_TRUE(el->getValChanged());
    el->updateVar->set("5.0 ");
    EXPECT_TRUE(el->getValChanged());
    el->resetValChanged();
    EXPECT_EQ(el->currVal, "5.0 ");
    EXPECT_FALSE(el->getValChanged());
    // setValChanged raises the flag, but getValChanged still reports false, so it does not return
    // that flag.
    el->setValChanged();
    EXPECT_TRUE(el->valChanged);
    EXPECT_FALSE(el->getValChanged());

    // The pointer entering the value widget takes the reference text.
    el->updateVar->set("7.5");
    // The pointer entering the value widget copies the holder's text into currVal.
    tk::call({"event", "generate", el->widget, "<Enter>"});
    gui::pump();
    EXPECT_EQ(el->currVal, "7.5");
    el->updateVar->set("8");
    // The evaluation that rewrites "8" as "8.0" also raises valChanged.
    el->entryEval();
    EXPECT_TRUE(el->valChanged);
    EXPECT_EQ(el->updateVar->get(), "8.0");
}

// Checks that evaluation and reset called from a worker thread take effect, with the main thread
// running the event loop until the worker is done.
TEST_F(Field, WorkersEvaluateAndResetOnTheGuiThread) {
    guiElementDict d = selectDict("Int");
    d.minVal = 0;
    d.maxVal = 99;
    d.defaultVal = 1;
    auto el = make(d);
    el->updateVar->set("150");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        el->entryEval();
        el->resetValChanged();
        el->updateVar->set("x");
        el->entryEval();   // raises the box from the worker
        done = true;
    });
    // pump_until keeps the event loop running while the worker waits on it; the join comes only
    // after that.
    ASSERT_TRUE(gui::pump_until([&] { return done.load(); }));
    worker.join();
    // 150 was clamped to 99 and the reset made that the reference text.
    EXPECT_EQ(el->currVal, "99");
    EXPECT_EQ(el->updateVar->get(), "1");
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].text, "Invalid value!\nResetting to default value: 1");
}

// --- keyboard popup --------------------------------------------------------------------------

TEST_F(Field, KeypadPopupEditsTheFieldAndEscRestoresIt) {
    // Checks the numeric keypad popup: its window, its grab, its keys, and Esc restoring the text
    // from before.
    guiElementDict d = entryDict("Int");
    d.withKeyboard = keyboard_NUMPAD;
    d.minVal = 0;
    d.maxVal = 999;
    auto el = make(d);
    // The trailing blanks show that the popup records the text before it trimmed ("42") while its
    // keys append to the raw text.
    el->updateVar->set("42  ");

    // The page's window is modal; the popup takes the grab and gives it back.
    tk::call({"grab", "set", top});
    click(el->btnKeyboard);
    tk::update();
    ASSERT_TRUE(tk::exists(el->popup));
    EXPECT_EQ(tk::call({"wm", "title", el->popup}), "Set Value");
    EXPECT_EQ(tk::call({"grab", "current"}), el->popup);
    EXPECT_EQ(tk::call({"wm", "resizable", el->popup}), "0 0");
    std::string geometry = tk::call({"wm", "geometry", el->popup});
    // Only the position part of the geometry is compared; the keypad opens at +460+250.
    EXPECT_EQ(geometry.substr(geometry.find('+')), "+460+250");
    EXPECT_EQ(el->keyboardInitValStr, "42");

    auto& keys = el->keyboard->numpadKeys;
    click(keys[0][0]->key);   // 7
    EXPECT_EQ(el->updateVar->get(), "42  7");
    // The decimal point key is disabled for "Int" content.
    EXPECT_EQ(cget(keys[3][1]->key, "-state"), "disabled");   // no point for "Int"

    click(el->keyboard->specialNumpadKeys[keyboard_ESC_NUMPAD_IND]->key);
    tk::update();
    EXPECT_FALSE(tk::exists(el->popup));
    EXPECT_EQ(el->updateVar->get(), "42");
    EXPECT_EQ(tk::call({"grab", "current"}), top);

    // The window's close button does the same as Esc.
    click(el->btnKeyboard);
    click(el->keyboard->numpadKeys[2][0]->key);   // 1
    // Reads the popup's WM_DELETE_WINDOW handler and evaluates it, as a window manager's close
    // would.
    tk::eval({tk::call({"wm", "protocol", el->popup, "WM_DELETE_WINDOW"})});
    EXPECT_FALSE(tk::exists(el->popup));
    EXPECT_EQ(el->updateVar->get(), "42");
    EXPECT_EQ(tk::call({"grab", "current"}), top);
}

// Checks OK on the keypad: an emptied text gives back the text before, any other text is kept and
// evaluated.
TEST_F(Field, KeypadOkKeepsAnyTextButTheEmptyOne) {
    guiElementDict d = entryDict("Int");
    d.withKeyboard = keyboard_NUMPAD_MULTIPOINT;
    d.defaultVal = 3;
    auto el = make(d);
    el->updateVar->set("12");

    click(el->btnKeyboard);
    tk::update();
    // Clicking the popup's entry clears the field's text.
    click(el->keyboard->entry);
    EXPECT_EQ(el->updateVar->get(), "");
    click(el->keyboard->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key);
    EXPECT_EQ(el->updateVar->get(), "12");
    EXPECT_FALSE(tk::exists(el->popup));

    click(el->btnKeyboard);
    tk::update();
    click(el->keyboard->entry);
    // A single blank is not empty, so OK keeps it and the evaluation resets it to the default 3.
    el->updateVar->set(" ");
    click(el->keyboard->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key);
    EXPECT_EQ(el->updateVar->get(), "3");   // a blank is kept for the evaluation, which resets it
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].text, "Invalid value!\nResetting to default value: 3");

    click(el->btnKeyboard);
    EXPECT_EQ(tk::call({"wm", "title", el->popup}), "Set Value");
    // The point key is disabled for "Int" with the multipoint keypad too, also in a popup opened
    // again.
    EXPECT_EQ(cget(el->keyboard->numpadKeys[3][1]->key, "-state"), "disabled");
}

// Checks the QWERTY popup: its title and position, the shift key, the special row, and OK
// evaluating.
TEST_F(Field, QwertyPopupShiftsItsLetters) {
    guiElementDict d = entryDict("Text");
    d.withKeyboard = keyboard_QWERTY;
    d.maxVal = 5;
    auto el = make(d);
    click(el->btnKeyboard);
    tk::update();
    EXPECT_EQ(tk::call({"wm", "title", el->popup}), "Insert Text");
    std::string geometry = tk::call({"wm", "geometry", el->popup});
    EXPECT_EQ(geometry.substr(geometry.find('+')), "+120+70");

    auto& rows = el->keyboard->rows;
    auto& shift = rows[keyboard_QWERTY_SHIFT_CHAR_ROW_IND][keyboard_QWERTY_SHIFT_CHAR_COL_IND];
    // Shift turns the letters upper case, leaves "1" and "@" as they are, and shows "shift" until
    // pressed again.
    click(shift->key);
    EXPECT_EQ(cget(rows[1][0]->key, "-text"), "Q");
    EXPECT_EQ(cget(rows[0][0]->key, "-text"), "1");
    EXPECT_EQ(cget(rows[2][10]->key, "-text"), "@");
    EXPECT_EQ(cget(shift->key, "-text"), "shift");
    click(rows[1][0]->key);
    EXPECT_EQ(el->updateVar->get(), "Q");
    click(shift->key);
    EXPECT_EQ(cget(rows[1][0]->key, "-text"), "q");
    EXPECT_EQ(cget(shift->key, "-text"), "SHIFT");
    const char* special[] = {"DEL", "SPACE", "OK", "ESC"};
    // The first four keys of row 4 are DEL, SPACE, OK and ESC in that order.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cget(rows[4][static_cast<std::size_t>(i)]->key, "-text"), special[i]);

    // OK evaluates: too long a text is announced and cut.
    el->updateVar->set("abcdefgh");
    // With maxVal 5 the eight letters are cut to "abcde" with one box.
    click(rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND][keyboard_OK_QWERTY_IND]->key);
    EXPECT_EQ(el->updateVar->get(), "abcde");
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->shown()[0].text, "Too Many Characters Inserted!");

    // A new popup starts in lower case.
    click(el->btnKeyboard);
    EXPECT_EQ(cget(el->keyboard->rows[1][0]->key, "-text"), "q");
}

// A value the program sets while the keyboard popup is open (a program switch, a download) ends
// the popup's edit there: Esc, or OK on an emptied text, gives back that value, not the text from
// before the popup, and takes back only the keys pressed after it. Also when the program sets the
// very text the popup shows.
TEST_F(Field, AValueTheProgramSetsWhileThePopupIsOpenSurvivesEsc) {
    struct Case {
        const char* what;
        int layout;
        const char* content;
        const char* programSets;
        bool okOnEmpty;   // else Esc
    };
    // Each field starts at "42" or "Prog"; one key ("7" or "1") comes before the program's value.
    for (const Case& c : {Case{"keypad, Esc", keyboard_NUMPAD, "Int", "55", false},
                          Case{"keypad, the text shown, Esc", keyboard_NUMPAD, "Int", "427", false},
                          Case{"keypad, OK on an emptied text", keyboard_NUMPAD, "Int", "55", true},
                          Case{"QWERTY, Esc", keyboard_QWERTY, "Text", "Prog 2", false}}) {
        // The QWERTY cases use Text content with maxVal 20; the keypad cases use Int up to 999.
        const bool qwerty = c.layout == keyboard_QWERTY;
        guiElementDict d = entryDict(c.content);
        d.withKeyboard = c.layout;
        d.minVal = 0;
        d.maxVal = qwerty ? 20 : 999;
        auto el = make(d);
        el->updateVar->set(qwerty ? "Prog" : "42");
        click(el->btnKeyboard);
        ASSERT_TRUE(tk::exists(el->popup)) << c.what;
        auto& keys = qwerty ? el->keyboard->rows : el->keyboard->numpadKeys;
        // One key goes into the popup's edit before the program sets its value.
        click(keys[0][0]->key);                              // "1" or "7"
        el->updateVar->set(c.programSets);
        // A second key after the program's value; it is the only key that Esc or an emptied OK may
        // take back.
        click(qwerty ? keys[0][1]->key : keys[2][0]->key);   // "2" or "1"
        if (c.okOnEmpty) {
            // Clicking the entry empties the text, so OK falls back to the program's value.
            click(el->keyboard->entry);
            click(el->keyboard->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key);
        } else {
            click(qwerty ? keys[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND][keyboard_ESC_QWERTY_IND]->key
                         : el->keyboard->specialNumpadKeys[keyboard_ESC_NUMPAD_IND]->key);
        }
        EXPECT_FALSE(tk::exists(el->popup)) << c.what;
        EXPECT_EQ(el->updateVar->get(), c.programSets) << c.what;
        EXPECT_TRUE(boxes->shown().empty()) << c.what;
    }
}

TEST_F(Field, WithoutATopLevelThePopupGetsNoPosition) {
    guiElementDict d = entryDict("Int");
    d.withKeyboard = keyboard_NUMPAD;
    // Built with no top-level and not shown through make(), so the popup has nothing to be placed
    // against.
    bgui_GuiElement el(frame, 0, 0, d);
    click(el.btnKeyboard);
    EXPECT_EQ(tk::call({"wm", "geometry", el.popup}).find("+460+250"), std::string::npos);
    // closeWidgetKeyboard destroys the popup it opened.
    el.closeWidgetKeyboard();
    EXPECT_FALSE(tk::exists(el.popup));
}

// --- visibility ------------------------------------------------------------------------------

TEST_F(Field, HideKeepsTheCellsAndForgetDropsThem) {
    // Checks that hiding removes the cells but remembers them, and that forgetting drops them.
    guiElementDict d = selectDict("Int");
    d.withLabel = true;
    d.withKeyboard = keyboard_NUMPAD;
    d.withEnter = true;
    auto el = make(d, 2, 1);
    // Hiding covers the label, the value, both arrows and the keyboard button, but not the enter
    // button.
    el->hideElementWidgets();
    for (const auto& w : {el->Label, el->widget, el->btnDec, el->btnInc, el->btnKeyboard})
        EXPECT_TRUE(grid(w).empty()) << w;
    EXPECT_FALSE(grid(el->btnEnter).empty());   // untouched
    // Gridding the hidden keyboard button again restores its remembered cell: column 3, row 2 for
    // a field started at column 1.
    tk::call({"grid", el->btnKeyboard});
    EXPECT_EQ(column(el->btnKeyboard), 3);
    EXPECT_EQ(grid(el->btnKeyboard).at("-row"), "2");

    auto other = make(d, 4, 1);
    // After forget the cell settings are gone, so gridding again does not land on row 4.
    other->forgetElementWidgets();
    for (const auto& w : {other->Label, other->widget, other->btnDec, other->btnInc, other->btnKeyboard})
        EXPECT_TRUE(grid(w).empty()) << w;
    tk::call({"grid", other->btnKeyboard});
    EXPECT_NE(grid(other->btnKeyboard).at("-row"), "4");   // settings dropped

    guiElementDict l;
    l.onlyLabel = true;
    auto label = make(l, 3, 0);
    // On a label-only element hiding leaves the label in place; only forget removes it.
    label->hideElementWidgets();
    EXPECT_FALSE(grid(label->Label).empty());
    label->forgetElementWidgets();
    EXPECT_TRUE(grid(label->Label).empty());
}

// Checks disabling, called twice in a row, and enabling again; the label keeps its normal state
// throughout.
TEST_F(Field, DisableAndEnable) {
    guiElementDict d = selectDict("Int");
    d.withLabel = true;
    d.withKeyboard = keyboard_NUMPAD;
    d.btnsBg = "pink";
    auto el = make(d);
    el->disableElementWidgets();
    el->disableElementWidgets();
    for (const auto& w : {el->widget, el->btnDec, el->btnInc, el->btnKeyboard}) EXPECT_EQ(cget(w, "-state"), "disabled");
    EXPECT_EQ(cget(el->btnKeyboard, "-bg"), "grey");
    EXPECT_EQ(cget(el->Label, "-state"), "normal");
    el->enableElementWidgets();
    for (const auto& w : {el->widget, el->btnDec, el->btnInc, el->btnKeyboard}) EXPECT_EQ(cget(w, "-state"), "normal");
    // Enabled again, the keyboard button gets brenloBlue rather than the "pink" from btnsBg.
    EXPECT_EQ(cget(el->btnKeyboard, "-bg"), brenloBlue);

    guiElementDict off = entryDict("Int");
    off.withKeyboard = keyboard_DISABLED;
    auto el2 = make(off, 1);
    // A keyboard button built with keyboard_DISABLED stays disabled and grey through
    // enableElementWidgets, while the value widget is enabled.
    el2->enableElementWidgets();
    EXPECT_EQ(cget(el2->btnKeyboard, "-state"), "disabled");
    EXPECT_EQ(cget(el2->btnKeyboard, "-bg"), "grey");
    EXPECT_EQ(cget(el2->widget, "-state"), "normal");
}
