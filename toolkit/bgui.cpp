#include "toolkit/bgui.hpp"

#include "foundation/common_gui.hpp"
#include "foundation/images_dir.hpp"
#include "foundation/raised_flag.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/screen_place.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace {

// The background `frame` shows: a plain frame's own, a themed frame's from its style. A frame
// the element adds between its parent and its widgets takes it, so the gaps between the widgets
// look as if they stood on the parent itself.
std::string backgroundOf(const std::string& frame) {
    try {
        return tk::call({frame, "cget", "-background"});
    } catch (const tk::TclError&) {
    }
    try {
        std::string style = tk::call({frame, "cget", "-style"});
        if (style.empty()) style = tk::call({"winfo", "class", frame});
        std::string bg = tk::call({"ttk::style", "lookup", style, "-background"});
        if (!bg.empty()) return bg;
    } catch (const tk::TclError&) {
    }
    return brenloCommonBg;
}

bool readable(const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The button images are shared by every element and live for the process, since pages reuse
// an element's keyboard image for buttons of their own. Each construction still checks that
// the file is there, so a missing image fails the field as it would on first load.
std::string loadImage(const char* fileName) {
    static std::map<std::filesystem::path, std::string> loaded;
    const std::filesystem::path file = axion::imageFile(fileName);
    if (!readable(file))
        throw tk::TclError("couldn't open \"" + file.string() + "\": no such file or directory");
    auto it = loaded.find(file);
    if (it != loaded.end()) return it->second;
    std::string name = tk::call({"image", "create", "photo", "-file", file});
    loaded.emplace(file, name);
    return name;
}

// The popup's window icon; any failure leaves the popup without one.
void setPopupIcon(const std::string& window) {
    static std::string icon;
    try {
        if (icon.empty()) {
            const std::filesystem::path file = axion::imageFile(axion::images::windowIcon);
            if (!readable(file)) return;
            icon = tk::call({"image", "create", "photo", "-file", file});
        }
        tk::call({"wm", "iconphoto", window, icon});
    } catch (const std::exception&) {
    }
}

// A descriptor's limit as the field holds it: whole numbers stay whole for every content but
// "Float", whose limits are decimals.
std::optional<axion::Value> heldLimit(const std::optional<double>& v, const std::string& content) {
    if (!v) return std::nullopt;
    if (content != "Float" && std::trunc(*v) == *v && std::fabs(*v) < 9.0e15)
        return axion::Value(static_cast<long long>(*v));
    return axion::Value(*v);
}

bgui_Event eventFrom(const std::vector<std::string>& w) {
    bgui_Event e;
    if (w.size() > 0) e.type = w[0];
    if (w.size() > 1) e.widget = w[1];
    if (w.size() > 2) e.keysym = w[2];
    try {
        if (w.size() > 3) e.x = std::stoi(w[3]);
        if (w.size() > 4) e.y = std::stoi(w[4]);
    } catch (const std::exception&) {
    }
    return e;
}

std::string path(const std::string& parent, const std::string& name) {
    return (parent == "." ? std::string() : parent) + "." + name;
}

} // namespace

bgui_GuiElement::bgui_GuiElement(const std::string& parentFrame_, int row, int col, const guiElementDict& d,
                                 const std::string& toplevelWdg)
    : withLabel(d.withLabel.value_or(false)),
      onlyLabel(d.onlyLabel.value_or(false)),
      labelTxt(d.labelTxt.value_or("")),
      labelWidth(d.labelWidth.value_or(15)),
      bgLabel(d.bgLabel.value_or("white")),
      fgLabel(d.fgLabel.value_or("black")),
      fontLabel(d.fontLabel.value_or("Calibri 12")),
      labelRelief(d.labelRelief.value_or("solid")),
      labelAnchor(d.labelAnchor.value_or("w")),
      borderWidthLabel(d.borderWidthLabel.value_or(1)),
      padXLabel(d.padXLabel.value_or(1)),
      padYLabel(d.padYLabel.value_or(1)),
      colSpanLabel(d.colSpanLabel.value_or(1)),
      rowSpanLabel(d.rowSpanLabel.value_or(1)),
      widgetType(onlyLabel ? std::string() : d.wdgType.value_or("")),
      wdgName(d.wdgName.value_or("")),
      widthWdg(d.widthWdg.value_or(15)),
      heightWdg(d.heightWdg.value_or(15)),
      bgWdg(d.bgWdg.value_or("white")),
      fgWdg(d.fgWdg.value_or("black")),
      fontWdg(d.fontWdg.value_or("Calibri 12")),
      reliefWdg(d.reliefWdg.value_or("solid")),
      borderWidthWdg(d.borderWidthWdg.value_or(1)),
      padXWdg(d.padXWdg.value_or(1)),
      padYWdg(d.padYWdg.value_or(1)),
      colSpanWdg(d.colSpanWdg.value_or(1)),
      rowSpanWdg(d.rowSpanWdg.value_or(1)),
      disabledBg(d.disabledBg.value_or("lightgray")),
      activeBgWdg(d.activeBgWdg.value_or("grey")),
      activeFgWdg(d.activeFgWdg.value_or("black")),
      imageWdg(d.imageWdg.value_or("")),
      txtWdg(d.txtWdg.value_or("")),
      btnsBg(d.btnsBg.value_or(bgLabel)),
      btnsActBg(d.btnsActBg.value_or(activeBgWdg)),
      btnsWidth(d.btnsWidths.value_or(20)),
      btnsHeight(d.btnsHeight.value_or(18)),
      btnEnterWidth(d.btnEnterWidth.value_or(34)),
      withEnter(d.withEnter.value_or(false)),
      withKeyboard(d.withKeyboard),
      NoDefaultCB(d.NoDefaultCB.value_or(0)),
      defaultVal(d.defaultVal && !d.defaultVal->is_empty() ? *d.defaultVal : axion::Value(std::string())),
      maxUpdateVar(d.maxUpdateVar),
      minUpdateVar(d.minUpdateVar),
      upperLimitStep(d.upperLimitStep.value_or(0.0)),
      lowerLimitStep(d.lowerLimitStep.value_or(0.0)),
      step(d.step.value_or(1.0)),
      opts(d.opts ? d.opts
                  : std::make_shared<std::vector<std::string>>(
                        std::vector<std::string>{"Option-1", "Option-2", "Option-3"})),
      decVals(d.decVals.value_or(1)),
      multiplier(d.multiplier.value_or(1.0)),
      afterEvalCB(d.afterEvalCB),
      topLevel(toplevelWdg),
      parentFrame(parentFrame_) {
    std::string content = d.wdgContent.value_or("");
    maxVal = heldLimit(d.maxVal, content);
    minVal = heldLimit(d.minVal, content);
    build(row, col, d);
    // Every write of the holder, the program's included when it sets the very text shown (the
    // entry asks nothing then). Made once the element stands: only a destructor takes it away.
    if (updateVar) {
        writtenCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { valueWritten(); }, "written");
        tk::call({"trace", "add", "variable", updateVar->name(), "write", writtenCmd_.name()});
    }
}

bgui_GuiElement::~bgui_GuiElement() {
    // The holder may outlive the element: its writes stop calling the element (a trace left on a
    // command that has gone would fail every later write of the holder).
    if (!writtenCmd_.name().empty() && updateVar && tk::initialized()) {
        auto untrace = [name = updateVar->name(), cmd = writtenCmd_.name()] {
            if (!tk::initialized()) return;
            try {
                tk::call({"trace", "remove", "variable", name, "write", cmd});
            } catch (const std::exception&) {
            }
        };
        try {
            if (tk::on_gui_thread())
                untrace();
            else
                gui::post(untrace);   // before the command's own deletion, posted after it
        } catch (const std::exception&) {
        }
    }
    // After the main window has gone, Tk's commands are gone with it (winfo too): the popup went
    // with the main window, and nothing here may throw.
    if (!tk::initialized() || !tk::on_gui_thread() || !tk::app_alive()) return;
    try {
        // An entry that outlives its element asks nothing more: its edit command goes now.
        if (!widget.empty() && tk::exists(widget) && tk::call({"winfo", "class", widget}) == "Entry")
            tk::call({widget, "configure", "-validate", "none"});
    } catch (const std::exception&) {
    }
    if (popup.empty()) return;
    try {
        if (tk::exists(popup)) closePopup();
    } catch (const std::exception&) {
    }
}

void bgui_GuiElement::build(int row, int col, const guiElementDict& d) {
    // 1. Images and the label's holder; nothing is placed before the checks of steps 1 and 2.
    labelTxtVar = tk::Holder::create(tk::Holder::Kind::Text, labelTxt);
    prevArrow = loadImage(axion::images::prevArrow);
    nextArrow = loadImage(axion::images::nextArrow);
    enterImg = loadImage(axion::images::enter);
    keyboardImg = loadImage(axion::images::keyboard);

    // 2. The value holder takes the default.
    if (!onlyLabel) {
        if (!d.updateVar) throw std::invalid_argument("field descriptor without updateVar");
        updateVar = d.updateVar;
        updateVar->set(defaultVal.str());
    }

    // 3.
    valChanged = false;
    currVal = "0";

    auto& self = *this;
    decCmd_ = tk::make_void_command([&self](const std::vector<std::string>&) { self.btnDecCb(); }, "btndec");
    incCmd_ = tk::make_void_command([&self](const std::vector<std::string>&) { self.btnIncCb(); }, "btninc");
    keyboardCmd_ = tk::make_void_command([&self](const std::vector<std::string>&) { self.openWidgetKeyboard(); }, "kbopen");
    enterCmd_ = tk::make_void_command([&self](const std::vector<std::string>&) { self.entryEval(); }, "enter");
    evalCmd_ = tk::make_void_command([&self](const std::vector<std::string>& w) { self.entryEvalOnReturn(eventFrom(w)); }, "eval");
    currCmd_ = tk::make_void_command([&self](const std::vector<std::string>& w) { self.getCurrVal(eventFrom(w)); }, "curr");
    escCmd_ = tk::make_void_command([&self](const std::vector<std::string>&) { self.closeWidgetKeyboard(); }, "kbesc");
    okCmd_ = tk::make_void_command([&self](const std::vector<std::string>&) { self.closeWidgetKeyboardWithEval(); }, "kbok");
    shiftCmd_ = tk::make_void_command([&self](const std::vector<std::string>&) { self.toggleWidgetKeyboardUpperCase(); }, "kbshift");
    popupKeyCmd_ = tk::make_void_command(
        [&self](const std::vector<std::string>& w) {
            if (!w.empty()) self.popupKey(w[0]);
        },
        "kbkey");
    // The entry asks before each change of its text: "key" for the operator's (typing, pasting,
    // an input method), "forced" for the variable's. The first change of the operator's after an
    // evaluation marks the text the field held before the edit. Every change is let through.
    editCmd_ = tk::make_command(
        [&self](const std::vector<std::string>& w) {
            if (!w.empty() && w[0] == "key") {
                self.noteEditStart();
                self.operatorWrite_ = true;
            }
            return std::string("1");
        },
        "edit");

    // 4. Label.
    int cursor = col;
    if (withLabel || onlyLabel) {
        std::string lbl = tk::child_path(parentFrame, "lbl");
        tk::call({"label", lbl, "-font", fontLabel, "-width", shownLabelWidth(), "-bg", bgLabel, "-fg", fgLabel,
                  "-relief", labelRelief, "-borderwidth", borderWidthLabel, "-anchor", labelAnchor, "-textvariable",
                  labelTxtVar->name()});
        Label = lbl;
        tk::call({"grid", lbl, "-column", col, "-row", row, "-columnspan", colSpanLabel, "-rowspan", rowSpanLabel,
                  "-padx", padXLabel, "-pady", padYLabel, "-sticky", "nsew"});
        cursor = col + 1;
    }

    // 5.
    if (onlyLabel) return;

    auto entryWords = [&](const std::string& p) {
        return tk::Args{"entry", p, "-font", fontWdg, "-bg", bgWdg, "-disabledbackground", disabledBg,
                        "-fg", fgWdg, "-width", widthWdg, "-relief", reliefWdg, "-borderwidth", borderWidthWdg,
                        "-textvariable", updateVar->name(), "-justify", "center", "-validate", "key",
                        "-validatecommand", editCmd_.name() + " %V"};
    };
    auto valueWidgetPath = [&](const std::string& parent) {
        return wdgName.empty() ? tk::child_path(parent, "value") : path(parent, wdgName);
    };
    auto keyboardButton = [&]() {
        if (!withKeyboard) return;
        std::string b = tk::child_path(parentFrame, "kbd");
        tk::call({"button", b, "-bg", btnsBg, "-fg", fgWdg, "-image", keyboardImg, "-width", btnEnterWidth,
                  "-height", btnsHeight, "-bd", borderWidthWdg, "-activebackground", btnsActBg,
                  "-activeforeground", activeFgWdg, "-command", keyboardCmd_.name()});
        btnKeyboard = b;
        tk::call({"grid", b, "-column", cursor, "-row", row, "-padx", padXWdg, "-pady", padYWdg});
        if (*withKeyboard == keyboard_DISABLED) tk::call({b, "configure", "-state", "disabled", "-bg", "grey"});
    };
    auto enterButton = [&](int column) {
        if (!withEnter) return;
        std::string b = tk::child_path(parentFrame, "enter");
        tk::call({"button", b, "-image", enterImg, "-bg", btnsBg, "-fg", fgWdg, "-width", btnEnterWidth, "-height",
                  btnsHeight, "-bd", borderWidthWdg, "-activebackground", btnsActBg, "-activeforeground",
                  activeFgWdg, "-command", enterCmd_.name()});
        btnEnter = b;
        tk::call({"grid", b, "-column", column, "-row", row, "-columnspan", 2, "-rowspan", rowSpanWdg, "-padx",
                  padXWdg, "-pady", padYWdg, "-sticky", "nsew"});
    };
    auto gridValue = [&](const std::string& w, bool sticky) {
        tk::Args g{"grid", w, "-column", cursor, "-row", row, "-columnspan", colSpanWdg, "-rowspan", rowSpanWdg,
                   "-padx", padXWdg, "-pady", padYWdg};
        if (sticky) {
            g.emplace_back("-sticky");
            g.emplace_back("nsew");
        }
        tk::call(g);
    };

    // 6. Value widget.
    if (widgetType == "Entry") {
        if (!d.wdgContent) throw std::invalid_argument("an \"Entry\" field descriptor without wdgContent");
        widgetContent = *d.wdgContent;
        std::string e = valueWidgetPath(parentFrame);
        tk::call(entryWords(e));
        widget = e;
        bindValueWidget(e, widgetContent == "Text", widgetContent != "Text");
        gridValue(e, true);
        cursor += colSpanWdg;
        keyboardButton();
        cursor += 1;
        enterButton(cursor + 1);
        currVal = valueText();
    } else if (widgetType == "SelectH") {
        if (!d.wdgContent) throw std::invalid_argument("a \"SelectH\" field descriptor without wdgContent");
        widgetContent = *d.wdgContent;
        container = tk::child_path(parentFrame, "sel");
        tk::call({"frame", container, "-background", backgroundOf(parentFrame)});
        auto arrowButton = [&](const std::string& image, const tk::Command& cmd, const char* suffix) {
            std::string b = path(container, wdgName + suffix);
            tk::Args w{"button", b, "-image", image, "-bg", btnsBg, "-fg", fgWdg, "-width", btnsWidth, "-height",
                       btnsHeight, "-bd", borderWidthWdg, "-activebackground", btnsActBg, "-activeforeground",
                       activeFgWdg};
            if (NoDefaultCB == 0) {
                w.emplace_back("-command");
                w.emplace_back(cmd.name());
            }
            tk::call(w);
            return b;
        };
        btnDec = arrowButton(prevArrow, decCmd_, "_btnDec");
        tk::call({"grid", btnDec, "-column", 0, "-row", 0, "-columnspan", 1, "-rowspan", rowSpanWdg, "-padx",
                  padXWdg, "-pady", padYWdg, "-sticky", "nsew"});
        std::string v;
        if (widgetContent == "Values") {
            v = tk::child_path(container, "value");
            tk::call({"label", v, "-font", fontWdg, "-bg", bgWdg, "-fg", fgWdg, "-width", widthWdg, "-relief",
                      reliefWdg, "-borderwidth", borderWidthWdg, "-textvariable", updateVar->name(), "-justify",
                      "center"});
        } else {
            v = valueWidgetPath(container);
            tk::call(entryWords(v));
        }
        widget = v;
        bindValueWidget(v, false, true);
        tk::call({"grid", v, "-column", 1, "-row", 0, "-columnspan", colSpanWdg, "-rowspan", rowSpanWdg, "-padx",
                  padXWdg, "-pady", padYWdg, "-sticky", "nsew"});
        btnInc = arrowButton(nextArrow, incCmd_, "_btnInc");
        tk::call({"grid", btnInc, "-column", 2, "-row", 0, "-columnspan", 1, "-rowspan", rowSpanWdg, "-padx",
                  padXWdg, "-pady", padYWdg, "-sticky", "nsew"});
        tk::call({"grid", container, "-column", cursor, "-row", row});
        cursor += 1;
        keyboardButton();
        cursor += 1;
        enterButton(cursor);
        currVal = valueText();
    } else if (widgetType == "DropDown") {
        std::string c = tk::child_path(parentFrame, "dropdown");
        tk::call({"ttk::combobox", c, "-textvariable", updateVar->name(), "-justify", "center", "-font", fontWdg,
                  "-state", "readonly"});
        tk::call({c, "configure", "-values", *opts});
        widget = c;
        gridValue(c, true);
    } else if (widgetType == "Text") {
        std::string t = tk::child_path(parentFrame, "text");
        tk::call({"text", t, "-wrap", "char", "-height", heightWdg, "-width", widthWdg});
        tk::call({t, "insert", "insert", defaultVal.str()});
        tk::call({t, "configure", "-font", fontWdg});
        widget = t;
        gridValue(t, true);
    } else if (widgetType == "Fixed") {
        std::string l = tk::child_path(parentFrame, "fixed");
        tk::call({"label", l, "-font", fontWdg, "-width", widthWdg, "-bg", bgWdg, "-fg", fgWdg, "-relief", reliefWdg,
                  "-borderwidth", borderWidthWdg, "-anchor", labelAnchor, "-textvariable", updateVar->name(),
                  "-text", defaultVal.str()});
        widget = l;
        gridValue(l, true);
    } else if (widgetType == "Button") {
        std::string b = tk::child_path(parentFrame, "button");
        tk::call({"button", b, "-image", imageWdg, "-text", txtWdg, "-bg", bgWdg, "-fg", fgWdg, "-width", widthWdg,
                  "-height", heightWdg, "-bd", borderWidthWdg, "-activebackground", activeBgWdg,
                  "-activeforeground", activeFgWdg});
        widget = b;
        gridValue(b, false);
    }
}

int bgui_GuiElement::shownLabelWidth() const {
    // A label is `labelWidth` characters wide (Tk counts in widths of "0" of its font), or wider
    // when its text needs more room in that font: a caption is never cut.
    if (labelTxt.size() <= static_cast<std::size_t>(std::max(labelWidth, 0)) / 2) return labelWidth;
    const long long text = tk::eval({"font", "measure", fontLabel, labelTxt}).as_int();
    const long long zero = std::max<long long>(1, tk::eval({"font", "measure", fontLabel, "0"}).as_int());
    return std::max(labelWidth, static_cast<int>((text + zero - 1) / zero));
}

void bgui_GuiElement::bindValueWidget(const std::string& w, bool keyRelease, bool focusOut) {
    // Plain bindings: a page that binds the same sequence later replaces the element's handler.
    auto bindEval = [&](const char* seq, const char* type) {
        tk::call({"bind", w, seq, evalCmd_.name() + " " + type + " %W %K %x %y"});
    };
    bindEval("<Return>", "Return");
    bindEval("<KP_Enter>", "KP_Enter");
    tk::call({"bind", w, "<Enter>", currCmd_.name() + " Enter %W %K %x %y"});
    if (keyRelease) bindEval("<KeyRelease>", "KeyRelease");
    if (focusOut) bindEval("<FocusOut>", "FocusOut");
}

// --- change tracking -------------------------------------------------------------------------

std::string bgui_GuiElement::valueText() const { return updateVar ? updateVar->get() : std::string(); }

bool bgui_GuiElement::getValChangedHere() {
    valChanged = currVal != valueText();
    return valChanged;
}

bool bgui_GuiElement::getValChanged() {
    return gui::call([this] { return getValChangedHere(); });
}

void bgui_GuiElement::setValChanged() {
    gui::call([this] { valChanged = true; });
}

void bgui_GuiElement::resetValChanged() {
    gui::call([this] {
        valChanged = false;
        currVal = valueText();
    });
}

void bgui_GuiElement::getCurrVal(const bgui_Event&) {
    gui::call([this] { currVal = valueText(); });
}

// --- stepping, typing and validation ---------------------------------------------------------

field_rules::FieldSpec bgui_GuiElement::fieldSpec() const {
    field_rules::FieldSpec f;
    f.content = widgetContent;
    f.decVals = decVals;
    f.step = step;
    f.defaultVal = defaultVal;
    if (opts) f.opts = *opts;
    f.secret = secret;
    return f;
}

field_rules::Limits bgui_GuiElement::effectiveLimits() const {
    field_rules::Limits lim;
    if (maxUpdateVar)
        lim.max = field_rules::liveLimit(widgetContent, maxUpdateVar->get(), upperLimitStep, decVals);
    else
        lim.max = maxVal;
    if (minUpdateVar)
        lim.min = field_rules::liveLimit(widgetContent, minUpdateVar->get(), lowerLimitStep, decVals);
    else
        lim.min = minVal;
    return lim;
}

std::string bgui_GuiElement::boxParent() const {
    // The keyboard popup while it is open (its OK or Esc evaluates), else the field's window.
    if (!popup.empty() && tk::exists(popup)) return popup;
    if (!widget.empty() && tk::exists(widget)) return tk::call({"winfo", "toplevel", widget});
    return {};
}

void bgui_GuiElement::apply(const field_rules::Outcome& o, const std::optional<std::string>& beforeEdit) {
    if (o.box && o.boxFirst) dialogs::showerror("Error", *o.box, boxParent());
    if (o.write && updateVar) updateVar->set(o.write->str());
    // A refused value: the field gets back what it held before the edit (with no edit seen, it
    // keeps what it holds).
    if (o.restore && beforeEdit && updateVar) updateVar->set(*beforeEdit);
    if (o.box && !o.boxFirst) dialogs::showerror("Error", *o.box, boxParent());
}

void bgui_GuiElement::noteEditStart() {
    if (!editStart_ && updateVar) editStart_ = valueText();
}

void bgui_GuiElement::valueWritten() {
    if (std::exchange(operatorWrite_, false) || popupWrite_) return;
    editStart_.reset();
    // Over the keyboard popup, the program's value is where the popup's edit starts again: Esc,
    // or OK on an emptied text, gives it back rather than the text from before the popup.
    if (!popup.empty() && tk::app_alive() && tk::exists(popup)) keyboardInitValStr = field_rules::rstrip(valueText());
}

void bgui_GuiElement::popupKey(const std::string& command) {
    noteEditStart();
    axion::RaisedFlag operators(popupWrite_);
    tk::call({command});
}

bool bgui_GuiElement::validateNumStr() {
    return gui::call([this] { return field_rules::validateNumStr(widgetContent, valueText()); });
}

void bgui_GuiElement::arrow(int direction, const std::string& button) {
    bool numeric = widgetContent == "Int" || widgetContent == "Float";
    if (numeric) {
        valChanged = true;
        field_rules::Limits lim = effectiveLimits();
        apply(field_rules::arrowStep(fieldSpec(), valueText(), lim, direction), std::nullopt);
    } else if (widgetContent == "Values") {
        apply(field_rules::arrowStep(fieldSpec(), valueText(), {}, direction), std::nullopt);
    }
    if (!button.empty()) tk::call({"focus", button});
}

void bgui_GuiElement::btnDecCb() {
    gui::call([this] { arrow(-1, btnDec); });
}

void bgui_GuiElement::btnIncCb() {
    gui::call([this] { arrow(+1, btnInc); });
}

void bgui_GuiElement::entryEvalHere() {
    if (!updateVar) return;
    // The evaluation ends the edit.
    const std::optional<std::string> beforeEdit = std::exchange(editStart_, std::nullopt);
    // The controller holds one byte per character: a character beyond Latin-1 is refused when the
    // text is committed, shown back as typed, and the field gets back the text it held before the
    // edit (no part of the refused text is kept, so none is uploaded later).
    if (widgetContent == "Text" && !secret && updateVar->beyond_latin1()) {
        const std::string typed = updateVar->get_utf8();
        updateVar->set(beforeEdit ? *beforeEdit : tk::latin1_part(typed));
        dialogs::showerror_utf8("Error", field_rules::beyondLatin1Text(typed), boxParent());
    }
    getValChangedHere();
    field_rules::Limits lim = effectiveLimits();
    apply(field_rules::evaluate(fieldSpec(), valueText(), lim), beforeEdit);
}

void bgui_GuiElement::entryEval() {
    gui::call([this] { entryEvalHere(); });
}

void bgui_GuiElement::entryEvalOnReturn(const bgui_Event& event) {
    gui::call([this, &event] {
        entryEvalHere();
        if (afterEvalCB) afterEvalCB(event);
        if (!onlyLabel && event.keysym == "Return" && withLabel && !Label.empty()) tk::call({"focus", Label});
    });
}

// --- keyboard popup --------------------------------------------------------------------------

void bgui_GuiElement::openWidgetKeyboard() {
    gui::call([this] {
        if (!updateVar) return;
        // One popup per field: a second press while it is open only brings it forward.
        if (!popup.empty() && tk::exists(popup)) {
            tk::call({"raise", popup});
            return;
        }
        noteEditStart();
        keyboardInitValStr = field_rules::rstrip(valueText());
        popup = tk::child_path(".", "kbpopup");
        // Remember who held the grab, so that a modal window stays modal after the popup.
        prevGrab_ = tk::open_modal_popup(popup, escCmd_.name());

        int code = withKeyboard.value_or(-1);
        keyboard.reset();
        keyboard = std::make_unique<keyboard_KeyBoard>(popup, code, widgetContent, updateVar);
        // The popup's keys and its entry edit for the operator; any other write of the holder
        // while it is open is the program's (see valueWritten).
        auto asOperators = [this](const std::unique_ptr<keyboard_Key>& k) {
            const std::string action = tk::call({k->key, "cget", "-command"});
            if (!action.empty())
                tk::call({k->key, "configure", "-command", std::vector<std::string>{popupKeyCmd_.name(), action}});
        };
        for (const auto* keys : {&keyboard->numpadKeys, &keyboard->rows})
            for (const auto& row : *keys) std::for_each(row.begin(), row.end(), asOperators);
        std::for_each(keyboard->specialNumpadKeys.begin(), keyboard->specialNumpadKeys.end(), asOperators);
        if (!keyboard->entry.empty())
            tk::call({keyboard->entry, "configure", "-validate", "key", "-validatecommand", editCmd_.name() + " %V"});
        if (code == keyboard_NUMPAD || code == keyboard_NUMPAD_MULTIPOINT) {
            tk::call({"wm", "title", popup, "Set Value"});
            tk::call({keyboard->specialNumpadKeys[keyboard_ESC_NUMPAD_IND]->key, "configure", "-command",
                      escCmd_.name()});
            tk::call({keyboard->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key, "configure", "-command",
                      okCmd_.name()});
        } else if (code == keyboard_QWERTY) {
            tk::call({"wm", "title", popup, "Insert Text"});
            auto& special = keyboard->rows[keyboard_QWERTY_SPECIAL_CHARS_ROW_IND];
            tk::call({special[keyboard_ESC_QWERTY_IND]->key, "configure", "-command", escCmd_.name()});
            tk::call({special[keyboard_OK_QWERTY_IND]->key, "configure", "-command", okCmd_.name()});
            tk::call({keyboard->rows[keyboard_QWERTY_SHIFT_CHAR_ROW_IND][keyboard_QWERTY_SHIFT_CHAR_COL_IND]->key,
                      "configure", "-command", shiftCmd_.name()});
        }

        // Over the window of the button that opened it; as wide as the screen allows.
        const std::string owner = !btnKeyboard.empty() && tk::exists(btnKeyboard) ? btnKeyboard : topLevel;
        keyboard->fitWidth(tk::room_on_screen(owner).first);
        std::optional<std::pair<int, int>> at;
        if (!topLevel.empty()) {
            // From the corner of the window's frame, as every window the tool places.
            const auto [x, y] = tk::frame_corner(topLevel);
            int w = static_cast<int>(tk::eval({"winfo", "width", topLevel}).as_int());
            int h = static_cast<int>(tk::eval({"winfo", "height", topLevel}).as_int());
            at = field_rules::keyboardPopupPosition(code, x, y, w, h);
        }
        setPopupIcon(popup);
        tk::show_modal_popup(popup, owner, at);
    });
}

void bgui_GuiElement::closePopup() {
    tk::close_modal_popup(popup, prevGrab_);
}

void bgui_GuiElement::evalAndClosePopup() {
    // The popup goes even when the evaluation fails: a popup left holding the grab would lock the
    // whole application.
    try {
        entryEvalHere();
    } catch (...) {
        closePopup();
        throw;
    }
    closePopup();
}

void bgui_GuiElement::closeWidgetKeyboard() {
    gui::call([this] {
        if (updateVar) {
            axion::RaisedFlag operators(popupWrite_);
            updateVar->set(keyboardInitValStr);
        }
        evalAndClosePopup();
    });
}

void bgui_GuiElement::closeWidgetKeyboardWithEval() {
    gui::call([this] {
        if (updateVar && valueText().empty()) {
            axion::RaisedFlag operators(popupWrite_);
            updateVar->set(keyboardInitValStr);
        }
        evalAndClosePopup();
    });
}

void bgui_GuiElement::toggleWidgetKeyboardUpperCase() {
    gui::call([this] {
        if (withKeyboard != keyboard_QWERTY || !keyboard || keyboard->rows.empty()) return;
        for (std::size_t r = 0; r + 1 < keyboard->rows.size(); ++r) {
            for (auto& k : keyboard->rows[r]) {
                k->char_ = field_rules::toggledCase(k->char_);
                tk::call({k->key, "configure", "-text", k->char_});
            }
        }
    });
}

// --- visibility ------------------------------------------------------------------------------

void bgui_GuiElement::hideElementWidgets() {
    gui::call([this] {
        if (onlyLabel) return;
        auto remove = [](const std::string& w) {
            if (!w.empty()) tk::call({"grid", "remove", w});
        };
        remove(Label);
        remove(widget);
        if (widgetType == "SelectH") {
            remove(btnDec);
            remove(btnInc);
            // The frame that holds the arrows and the value goes too: left on the grid empty, it
            // would keep the row's height and push the rows under it down.
            remove(container);
        }
        if (withKeyboard) remove(btnKeyboard);
    });
}

void bgui_GuiElement::forgetElementWidgets() {
    gui::call([this] {
        auto forget = [](const std::string& w) {
            if (!w.empty()) tk::call({"grid", "forget", w});
        };
        forget(Label);
        if (onlyLabel) return;
        forget(widget);
        if (widgetType == "SelectH") {
            forget(btnDec);
            forget(btnInc);
            forget(container);
        }
        if (withKeyboard) forget(btnKeyboard);
    });
}

void bgui_GuiElement::disableElementWidgets() {
    gui::call([this] {
        if (onlyLabel) return;
        if (!widget.empty()) tk::call({widget, "configure", "-state", "disabled"});
        if (widgetType == "SelectH") {
            tk::call({btnDec, "configure", "-state", "disabled"});
            tk::call({btnInc, "configure", "-state", "disabled"});
        }
        if (withKeyboard && !btnKeyboard.empty())
            tk::call({btnKeyboard, "configure", "-state", "disabled", "-bg", "grey"});
    });
}

void bgui_GuiElement::enableElementWidgets() {
    gui::call([this] {
        if (onlyLabel) return;
        if (!widget.empty()) tk::call({widget, "configure", "-state", "normal"});
        if (widgetType == "SelectH") {
            tk::call({btnDec, "configure", "-state", "normal"});
            tk::call({btnInc, "configure", "-state", "normal"});
        }
        if (withKeyboard && *withKeyboard != keyboard_DISABLED && !btnKeyboard.empty())
            tk::call({btnKeyboard, "configure", "-state", "normal", "-bg", brenloBlue});
    });
}

// --- page helpers ----------------------------------------------------------------------------

bool bgui_arrowStepWillRun(const std::string& button) {
    return gui::call([&button] {
        auto priv = [](const char* key) {
            std::string var = std::string("::tk::Priv(") + key + ")";
            if (tk::call({"info", "exists", var}) != "1") return std::string();
            return tk::call({"set", var});
        };
        if (!tk::exists(button)) return false;
        if (tk::call({button, "cget", "-state"}) == "disabled") return false;
        return priv("buttonWindow") == button && priv("window") == button;
    });
}
