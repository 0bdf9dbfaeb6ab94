// Every window the operator meets stands on one background, the palette's brenloCommonBg (the
// main window's white): the keypads and keyboards, the settings and sequence windows, the
// passcode dialog, Tk's file dialog and message box; and a keypad's entry takes the whole width
// over its keys, with no empty cell beside it.
#include "app/axion_tool.hpp"
#include "catalogues/progs_dict.hpp"
#include "foundation/common_gui.hpp"
#include "sequences/seqs_gui.hpp"
#include "../window/window_fixture.hpp"

#include <functional>
#include <set>
#include <string>

namespace {

class WindowLook : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        tool = std::make_unique<axion_Tool>();
        tk::call({"wm", "deiconify", "."});
        tk::update();
    }
    void TearDown() override {
        tool.reset();
        dialogs::set_service(boxes);
        MainWindowTest::TearDown();
    }

    // A colour as the display shows it: two names of one colour compare equal.
    static std::string rgb(const std::string& colour) { return tk::call({"winfo", "rgb", ".", colour}); }

    // The window and every part of it that shows the window's own background: its plain frames,
    // and the themed frames, labels, buttons and check buttons Tk's dialogs are made of. Returns
    // how many parts were looked at.
    static int expectCommonBackground(const std::string& top, const std::string& name) {
        static const std::set<std::string> plain{"Toplevel", "Frame", "TkFDialog", "TkChooseDir", "Dialog"};
        static const std::set<std::string> themed{"TFrame", "TLabel", "TButton", "TCheckbutton", "TMenubutton"};
        int seen = 0;
        std::function<void(const std::string&)> walk = [&](const std::string& w) {
            const std::string cls = tk::call({"winfo", "class", w});
            std::string bg;
            if (plain.count(cls)) {
                bg = tk::call({w, "cget", "-background"});
            } else if (themed.count(cls)) {
                // A themed label may carry a background of its own; otherwise the class's style
                // gives it (the dialogs' widgets take no style of their own, and a megawidget of
                // the file dialog answers no cget of one).
                if (cls == "TLabel") bg = tk::call({w, "cget", "-background"});
                if (bg.empty()) bg = tk::call({"ttk::style", "lookup", cls, "-background"});
            }
            if (!bg.empty()) {
                ++seen;
                EXPECT_EQ(rgb(bg), rgb(brenloCommonBg)) << name << ": " << w << " (" << cls << ") is " << bg;
            }
            for (const auto& c : tk::eval({"winfo", "children", w}).list())
                if (tk::call({"winfo", "toplevel", c}) == top) walk(c);
        };
        walk(top);
        return seen;
    }
    // The keypad's entry spans the keypad: its frame is as wide as the window, the entry as wide
    // as its frame but for its padding.
    static void expectEntryAcrossTheKeys(const std::string& top, const keyboard_KeyBoard& kb, const char* name) {
        tk::update();
        auto width = [](const std::string& w) { return tk::eval({"winfo", "width", w}).as_int(); };
        EXPECT_EQ(width(kb.updVarFrame), width(top)) << name;
        EXPECT_EQ(width(kb.entry) + 4, width(kb.updVarFrame)) << name << ": an empty cell beside the entry";
    }
    // Runs `inside` once the modal dialog that `open` shows is up; `inside` must answer it.
    static void whileShown(const std::function<void()>& open, std::function<void()> inside) {
        tk::Command cmd = tk::make_void_command([inside](const std::vector<std::string>&) { inside(); }, "shown");
        tk::call({"after", 300, cmd.name()});
        open();
    }
    bgui_GuiElement& pageField(const guiElementDictPtr& d) {
        return *tool->win->axion_ProgGui->progsParamsWdg.at(static_cast<std::size_t>(d->index.value()));
    }

    std::unique_ptr<axion_Tool> tool;
};

TEST_F(WindowLook, KeypadsKeyboardsAndTheSettingsAndSequenceWindowsStandOnTheMainWindowsBackground) {
    EXPECT_EQ(rgb(tk::call({".", "cget", "-background"})), rgb(brenloCommonBg));
    auto& page = *tool->win->axion_ProgGui;
    for (const auto& [dict, name, keypad] : {std::tuple{progsdict_TorqueTargDict, "keypad", true},
                                             std::tuple{progsdict_DescProgDict, "keyboard", false}}) {
        auto& el = pageField(dict);
        el.openWidgetKeyboard();
        ASSERT_TRUE(tk::exists(el.popup)) << name;
        EXPECT_GE(expectCommonBackground(el.popup, name), 3);
        if (keypad) expectEntryAcrossTheKeys(el.popup, *el.keyboard, name);
        el.closeWidgetKeyboard();
    }
    page.openProgSelNumpad();
    ASSERT_TRUE(tk::exists(page.prgSelPopup));
    EXPECT_GE(expectCommonBackground(page.prgSelPopup, "program keypad"), 3);
    expectEntryAcrossTheKeys(page.prgSelPopup, *page.prgSelKeyboard, "program keypad");
    page.closeProgSelNumpad();

    tool->win->popups->axion_OpenOptsPopup();
    EXPECT_GE(expectCommonBackground(tool->win->popups->popup, "settings"), 4);
    tool->win->popups->closePopup();
    tool->win->popups->axion_OpenSeqsPopup();
    EXPECT_GE(expectCommonBackground(tool->win->popups->popup, "sequences"), 4);
    auto& seqs = *tool->win->popups->axion_Seqs;
    seqs.openBarcodePopup();
    ASSERT_TRUE(tk::exists(seqs.barcodeEntryPopup));
    EXPECT_GE(expectCommonBackground(seqs.barcodeEntryPopup, "barcode keyboard"), 3);
    seqs.closeBarCodePopup();
    tool->win->popups->closePopup();
}

TEST_F(WindowLook, ThePasscodeDialogTheFileDialogAndBoxesStandOnTheMainWindowsBackground) {
    dialogs::set_service(std::make_shared<dialogs::TkService>());
    bool asked = false, chosen = false, boxed = false;
    whileShown([] { dialogs::askstring("Passcode", "Enter passcode:", true, "."); },
               [&] {
                   std::string dialog;
                   for (const auto& c : tk::eval({"winfo", "children", "."}).list())
                       if (c.find("askstring") != std::string::npos) dialog = c;
                   ASSERT_FALSE(dialog.empty());
                   asked = true;
                   EXPECT_GE(expectCommonBackground(dialog, "passcode"), 2);
                   EXPECT_EQ(rgb(tk::call({dialog + ".prompt", "cget", "-background"})), rgb(brenloCommonBg));
                   tk::call({dialog + ".buttons.cancel", "invoke"});
               });
    EXPECT_TRUE(asked);

    dialogs::FileRequest req;
    req.title = "Save As";
    req.parent = ".";
    whileShown([&] { EXPECT_EQ(dialogs::asksaveasfilename(req), std::nullopt); },
               [&] {
                   const std::string dialog = ".__tk_filedialog";
                   ASSERT_TRUE(tk::exists(dialog));
                   chosen = true;
                   // The window, its frames, captions, buttons and the hidden-files switch.
                   EXPECT_GE(expectCommonBackground(dialog, "file dialog"), 8);
                   tk::call({dialog + ".contents.f2.cancel", "invoke"});
               });
    EXPECT_TRUE(chosen);

    whileShown([] { dialogs::showinfo("OK", "Saved.", "."); },
               [&] {
                   const std::string box = ".__tk__messagebox";
                   ASSERT_TRUE(tk::exists(box));
                   boxed = true;
                   EXPECT_GE(expectCommonBackground(box, "box"), 2);
                   tk::call({box + ".ok", "invoke"});
               });
    EXPECT_TRUE(boxed);
}

} // namespace
