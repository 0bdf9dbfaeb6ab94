// The tool's windows on a 1366x768 screen, as an operator sees them: every popup opens inside the
// screen (moved back when it would run off, and given the screen's height when taller), the
// passcode dialog opens over the main window, a message box shows one background and its text in
// the plain font, and no caption of the program page is cut.
//
// With AXION_E2E_SHOTS naming a folder, each window is also dumped there with xwd (name.xwd).
#include "app/axion_tool.hpp"
#include "app/terminal/terminal_popup.hpp"
#include "catalogues/progs_dict.hpp"
#include "sequences/seqs_gui.hpp"
#include "settings/opts.hpp"
#include "../window/window_fixture.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <string>

extern char** environ;

namespace {

struct Rect {
    int x, y, w, h;
};

class Screens : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_EQ(tk::call({"winfo", "screenwidth", "."}), "1366");
        ASSERT_EQ(tk::call({"winfo", "screenheight", "."}), "768");
        tool = std::make_unique<axion_Tool>();
        tk::call({"wm", "deiconify", "."});
        tk::update();
    }
    void TearDown() override {
        tool.reset();
        dialogs::set_service(boxes);
        MainWindowTest::TearDown();
    }

    static Rect rectOf(const std::string& w) {
        tk::update();
        auto n = [&](const char* what) { return static_cast<int>(tk::eval({"winfo", what, w}).as_int()); };
        return {n("rootx"), n("rooty"), n("width"), n("height")};
    }
    // The whole window on the screen.
    static void expectInside(const std::string& w, const char* name) {
        const Rect r = rectOf(w);
        EXPECT_GE(r.x, 0) << name;
        EXPECT_GE(r.y, 0) << name;
        EXPECT_LE(r.x + r.w, 1366) << name << " " << r.w << " wide at x " << r.x;
        EXPECT_LE(r.y + r.h, 768) << name << " " << r.h << " high at y " << r.y;
        shoot(w, name);
    }
    static void shoot(const std::string& window, const std::string& name) {
        const char* dir = std::getenv("AXION_E2E_SHOTS");
        if (!dir) return;
        tk::update();
        std::string id = tk::call({"wm", "frame", window});
        std::string out = std::string(dir) + "/" + name + ".xwd";
        std::string prog = "xwd", silent = "-silent", idOpt = "-id", outOpt = "-out";
        char* argv[] = {prog.data(), silent.data(), idOpt.data(), id.data(), outOpt.data(), out.data(), nullptr};
        pid_t pid = -1;
        int st = 0;
        if (posix_spawnp(&pid, "xwd", nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &st, 0) != pid)
            ADD_FAILURE() << "xwd could not dump " << window;
    }
    // Runs `inside` once the modal dialog that `open` shows is up (a dialog waits in its own event
    // loop until answered, so `inside` must answer it).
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

TEST_F(Screens, EveryPopupOpensInsideA1366x768Screen) {
    expectInside(".", "main");
    auto& page = *tool->win->axion_ProgGui;

    // The keyboards of the page: the QWERTY keyboard (1360 pixels wide, asked for 20 pixels right
    // of the main window's corner) is moved back and keeps its width; the keypads.
    struct Field {
        guiElementDictPtr dict;
        const char* name;
    };
    for (const Field& f : {Field{progsdict_DescProgDict, "keyboard-qwerty"}, Field{progsdict_TorqueTargDict, "keypad"}}) {
        auto& el = pageField(f.dict);
        el.openWidgetKeyboard();
        ASSERT_TRUE(tk::exists(el.popup)) << f.name;
        expectInside(el.popup, f.name);
        EXPECT_EQ(rectOf(el.popup).w, tk::eval({"winfo", "reqwidth", el.popup}).as_int()) << f.name;
        el.closeWidgetKeyboard();
    }
    page.openProgSelNumpad();
    ASSERT_TRUE(tk::exists(page.prgSelPopup));
    expectInside(page.prgSelPopup, "program-keypad");
    page.closeProgSelNumpad();

    // The settings and sequence windows, and the sequence window's barcode keyboard.
    tool->win->popups->axion_OpenOptsPopup();
    expectInside(tool->win->popups->popup, "settings");
    tool->win->popups->closePopup();
    tool->win->popups->axion_OpenSeqsPopup();
    expectInside(tool->win->popups->popup, "sequences");
    auto& seqs = *tool->win->popups->axion_Seqs;
    seqs.openBarcodePopup();
    ASSERT_TRUE(tk::exists(seqs.barcodeEntryPopup));
    expectInside(seqs.barcodeEntryPopup, "keyboard-barcode");
    seqs.closeBarCodePopup();
    tool->win->popups->closePopup();
}

TEST_F(Screens, TheTerminalKeepsItsWidthAndTakesTheScreensHeight) {
    tool.reset();
    axion_TerminalHooks hooks;
    hooks.controllerConnected = [] { return true; };
    hooks.selectedInterface = [] { return 1; };
    hooks.serialPortReady = [] { return true; };
    hooks.socketReady = [] { return true; };
    hooks.resetTerminalState = [] {};
    hooks.startPolling = [](std::shared_ptr<axion_TerminalView>, std::function<void()>) {};
    hooks.requestStop = [] {};
    hooks.hasUnsavedResult = [] { return false; };
    hooks.closeCharts = [] {};
    hooks.remoteButtons = std::make_shared<axion_RemoteButtons>();
    axion_TerminalPopup term(".");
    term.setHooks(hooks);
    term.open();
    gui::pump();
    ASSERT_NE(term.window(), nullptr);
    const std::string w = term.window()->terminalPopup;
    expectInside(w, "terminal");
    EXPECT_EQ(rectOf(w).w, 1200);
    EXPECT_EQ(rectOf(w).h, 768);
    term.close();
    gui::pump();
}

TEST_F(Screens, ThePasscodeDialogOpensOverTheMainWindowAndBoxesShowOneBackgroundInPlainText) {
    opts_Options.set(opts_ELEM_GUESTPWEN, axion::Value(1));
    dialogs::set_service(std::make_shared<dialogs::TkService>());
    const Rect main = rectOf(".");
    bool asked = false, boxed = false;
    whileShown([&] { tool->win->popups->axion_OpenOptsPopup(); },
               [&] {
                   std::string dialog;
                   for (const auto& c : tk::eval({"winfo", "children", "."}).list())
                       if (c.find("askstring") != std::string::npos) dialog = c;
                   ASSERT_FALSE(dialog.empty());
                   asked = true;
                   const Rect r = rectOf(dialog);
                   EXPECT_EQ(r.x, main.x + 20);
                   EXPECT_EQ(r.y, main.y + 20);
                   expectInside(dialog, "passcode");
                   // Cancelled: the box "Incorrect passcode." follows.
                   tk::Command boxCmd = tk::make_void_command(
                       [&](const std::vector<std::string>&) {
                           const std::string box = ".__tk__messagebox";
                           ASSERT_TRUE(tk::exists(box));
                           boxed = true;
                           const std::string frameBg = tk::call({"ttk::style", "lookup", "TFrame", "-background"});
                           EXPECT_EQ(tk::call({box + ".msg", "cget", "-background"}), frameBg);
                           EXPECT_EQ(tk::call({box + ".bitmap", "cget", "-background"}), frameBg);
                           EXPECT_EQ(tk::call({box + ".msg", "cget", "-font"}), "TkDefaultFont");
                           expectInside(box, "box");
                           tk::call({box + ".ok", "invoke"});
                       },
                       "boxShown");
                   tk::call({"after", 300, boxCmd.name()});
                   tk::call({dialog + ".buttons.cancel", "invoke"});
                   // The box runs in this turn of the loop; its command must outlive it.
                   static std::vector<tk::Command> keep;
                   keep.push_back(std::move(boxCmd));
               });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(boxed);
    EXPECT_FALSE(tk::exists(tool->win->popups->popup));

    // A long text: plain, wrapped, on the box's one background.
    boxed = false;
    whileShown([] { dialogs::showerror("Error", "Program 3 could not be stored: \"abc\" is no value for \"Torque "
                                                "Target [cNm]\"; type a number from 0.5 to 69.0.", "."); },
               [&] {
                   const std::string box = ".__tk__messagebox";
                   ASSERT_TRUE(tk::exists(box));
                   boxed = true;
                   EXPECT_EQ(tk::call({box + ".msg", "cget", "-font"}), "TkDefaultFont");
                   expectInside(box, "box-long");
                   tk::call({box + ".ok", "invoke"});
               });
    EXPECT_TRUE(boxed);
}

TEST_F(Screens, NoCaptionOfTheProgramPageIsCut) {
    auto& page = *tool->win->axion_ProgGui;
    int checked = 0;
    for (const auto& el : page.progsParamsWdg) {
        if (!el || el->Label.empty()) continue;
        const std::string font = tk::call({el->Label, "cget", "-font"});
        const long long text = tk::eval({"font", "measure", font, el->labelTxt}).as_int();
        const long long zero = tk::eval({"font", "measure", font, "0"}).as_int();
        const long long width = tk::eval({el->Label, "cget", "-width"}).as_int();
        EXPECT_LE(text, width * zero) << el->labelTxt;
        ++checked;
    }
    EXPECT_GT(checked, 40);
    // Each page of the notebook as shown.
    int n = 0;
    for (const auto& tab : tk::eval({page.tabPanel, "tabs"}).list()) {
        tk::call({page.tabPanel, "select", tab});
        expectInside(".", ("main-tab" + std::to_string(++n)).c_str());
    }
}

} // namespace
