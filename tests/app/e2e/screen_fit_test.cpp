// Every window of the tool on the screen of a panel PC (the binary runs on X servers of 1366x768
// and 1280x800, see CMakeLists.txt), as the operator opens it: each one lies inside the screen
// with its frame, every control of it (the last one included) lies inside the window and the
// screen, it stands over the window whose control opened it, and it was first shown where it
// stands (never shown elsewhere and moved).
//
// Run by scripts/screenshots on other screens and under a window manager too: with AXION_SHOTS
// naming a folder, the whole screen is written there as a PNG at each window.
#include "tool_fixture.hpp"

#include "catalogues/progs_dict.hpp"
#include "charts/curve_buffers.hpp"
#include "charts/graphs_window.hpp"
#include "link/interface_dict.hpp"
#include "sequences/seqs_gui.hpp"
#include "settings/opts.hpp"
#include "settings/opts_gui.hpp"
#include "toolkit/keyboard_codes.hpp"
#include "toolkit/tk/screen_place.hpp"

#include <tk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

std::string resultRecord(const std::string& barcode, const std::string& torque, const std::string& verdict) {
    return barcode + "," + verdict + ",1,FIT,M1,SN9,100,cNm,0.80,400,2,3,B,1,4," + torque +
           ",99,0,0,0,30,0,0,0,0,0,0,cNm,deg,rpm,s,05/03/2024 14:02:07";
}

std::vector<std::uint16_t> resultRegisters(const std::string& text) {
    auto regs = testsupport::RegistersOf(std::vector<std::uint8_t>(text.begin(), text.end()));
    regs.resize(axion_RESULT_AREA.count, 0);
    return regs;
}

int number(const tk::Args& words) { return static_cast<int>(tk::eval(words).as_int()); }

Rect rectOf(const std::string& w) {
    return {number({"winfo", "rootx", w}), number({"winfo", "rooty", w}), number({"winfo", "width", w}),
            number({"winfo", "height", w})};
}

bool inside(const Rect& in, const Rect& outer) {
    return in.x >= outer.x && in.y >= outer.y && in.x + in.w <= outer.x + outer.w && in.y + in.h <= outer.y + outer.h;
}

std::string text(const Rect& r) {
    return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y);
}

// The widgets an operator reads or uses.
const std::set<std::string> kControls = {"Button",   "TButton",  "Entry",     "TEntry",       "TCombobox",
                                         "Label",    "TLabel",   "Text",      "Canvas",       "Checkbutton",
                                         "Radiobutton", "TRadiobutton", "TCheckbutton", "TProgressbar", "TNotebook",
                                         "Listbox",  "Menubutton", "TMenubutton", "TScrollbar", "Scrollbar"};

// The shown controls of top-level `top`, in creation order, without those of other top-level
// windows inside it.
void controlsOf(const std::string& w, const std::string& top, std::vector<std::string>& out) {
    for (const auto& c : tk::eval({"winfo", "children", w}).list()) {
        if (tk::call({"winfo", "toplevel", c}) != top) continue;
        if (tk::call({"winfo", "viewable", c}) == "1" && kControls.count(tk::call({"winfo", "class", c}))) out.push_back(c);
        controlsOf(c, top, out);
    }
}

class ScreenFit : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        sw = number({"winfo", "screenwidth", "."});
        sh = number({"winfo", "screenheight", "."});
        // Where each top-level window was when it was first shown.
        mapped_ = tk::make_void_command(
            [this](const std::vector<std::string>& w) {
                if (w.empty() || !tk::exists(w[0]) || tk::call({"winfo", "toplevel", w[0]}) != w[0]) return;
                if (!firstShown.count(w[0])) firstShown[w[0]] = rectOf(w[0]);
            },
            "fitmapped");
        tk::call({"bind", "all", "<Map>", "+" + mapped_.name() + " %W"});
        // Results with curves for the terminal and the graphs window.
        curve.emplace(512, 0);
        for (int s = 0; s < 5; ++s) {
            (*curve)[s] = static_cast<std::uint16_t>(5 * s);
            (*curve)[128 + s] = (*curve)[384 + s] = static_cast<std::uint16_t>(8000 * s);
            (*curve)[256 + s] = static_cast<std::uint16_t>(3 * s);
        }
        startTool();
    }
    void TearDown() override {
        tk::call({"bind", "all", "<Map>", ""});
        dialogs::set_service(boxes);
        ToolTest::TearDown();
    }

    // Top-level `top` inside the screen with its frame, shown where it was first shown, standing
    // over `owner` (empty for none), and every control of it inside it and the screen, the last
    // one above all. Controls in a part that scrolls are checked against `visible` when given.
    void expectFits(const std::string& top, const std::string& name, const std::string& owner = {}) {
        tk::update();
        ASSERT_TRUE(tk::exists(top)) << name;
        EXPECT_EQ(tk::call({"wm", "state", top}), "normal") << name;
        const Rect r = rectOf(top);
        const tk::WindowFrame f = tk::frame_of(top);
        const Rect framed{r.x - f.left, r.y - f.top, r.w + f.left + f.right, r.h + f.top + f.bottom};
        EXPECT_TRUE(inside(framed, {0, 0, sw, sh})) << name << " framed " << text(framed) << " on " << sw << "x" << sh;
        if (firstShown.count(top)) {
            EXPECT_EQ(firstShown[top].x, r.x) << name << " was first shown elsewhere: " << text(firstShown[top]);
            EXPECT_EQ(firstShown[top].y, r.y) << name << " was first shown elsewhere: " << text(firstShown[top]);
        } else {
            ADD_FAILURE() << name << " was never seen mapping";
        }
        if (!owner.empty()) {
            EXPECT_EQ(tk::call({"wm", "transient", top}), owner) << name;
        }
        expectControlsInside(top, top, r, name);
        shoot(name);
    }
    // Top-level `top` stands `offset` pixels right of and below the main window, frame to frame,
    // wherever the screen has room for it there.
    void expectBesideMain(const std::string& top, const std::string& name, int offset) {
        const auto [mx, my] = tk::frame_corner(".");
        const auto [x, y] = tk::frame_corner(top);
        const tk::WindowFrame f = tk::frame_of(top);
        const Rect r = rectOf(top);
        if (mx + offset + f.left + r.w + f.right > sw || my + offset + f.top + r.h + f.bottom > sh) return;
        EXPECT_EQ(x, mx + offset) << name << " beside the main window at " << mx << "," << my;
        EXPECT_EQ(y, my + offset) << name << " beside the main window at " << mx << "," << my;
    }
    void expectControlsInside(const std::string& from, const std::string& top, const Rect& visible,
                              const std::string& name) {
        std::vector<std::string> controls;
        controlsOf(from, top, controls);
        ASSERT_FALSE(controls.empty()) << name;
        const Rect screen{0, 0, sw, sh};
        for (const auto& c : controls) {
            const Rect cr = rectOf(c);
            EXPECT_TRUE(inside(cr, visible) && inside(cr, screen))
                << name << ": " << c << " at " << text(cr) << " is cut (window part " << text(visible) << ")";
        }
        const Rect last = rectOf(controls.back());
        EXPECT_TRUE(inside(last, visible) && inside(last, screen)) << name << ": last control " << controls.back();
    }

    // The whole screen as a PNG in $AXION_SHOTS (for scripts/screenshots), through a photo image.
    void shoot(const std::string& name) {
        const char* dir = std::getenv("AXION_SHOTS");
        if (!dir || !*dir) return;
        tk::update();
        Display* d = Tk_Display(Tk_MainWindow(tk::interp()));
        XSync(d, False);
        const ::Window root = DefaultRootWindow(d);
        XImage* img = XGetImage(d, root, 0, 0, static_cast<unsigned>(sw), static_cast<unsigned>(sh), AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        std::vector<unsigned char> rgba(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh) * 4);
        auto channel = [](unsigned long pixel, unsigned long mask) {
            if (!mask) return 0u;
            int shift = 0;
            while (!((mask >> shift) & 1)) ++shift;
            const unsigned long v = (pixel & mask) >> shift, most = mask >> shift;
            return static_cast<unsigned>(v * 255 / most);
        };
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                unsigned char* o = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(x)) * 4];
                o[0] = static_cast<unsigned char>(channel(p, img->red_mask));
                o[1] = static_cast<unsigned char>(channel(p, img->green_mask));
                o[2] = static_cast<unsigned char>(channel(p, img->blue_mask));
                o[3] = 255;
            }
        XDestroyImage(img);
        const std::string photo = tk::call({"image", "create", "photo"});
        Tk_PhotoHandle h = Tk_FindPhoto(tk::interp(), photo.c_str());
        ASSERT_NE(h, nullptr);
        Tk_PhotoImageBlock block{rgba.data(), sw, sh, sw * 4, 4, {0, 1, 2, 3}};
        ASSERT_EQ(Tk_PhotoPutBlock(tk::interp(), h, &block, 0, 0, sw, sh, TK_PHOTO_COMPOSITE_SET), TCL_OK);
        tk::call({photo, "write", std::string(dir) + "/" + std::to_string(++shots_) + "-" + name + ".png", "-format",
                  "png"});
        tk::call({"image", "delete", photo});
    }

    // Runs `inside` once the modal dialog that `open` shows is up (`inside` must close it).
    static void whileShown(const std::function<void()>& open, std::function<void()> inside) {
        static std::vector<tk::Command> keep;   // the command must outlive the turn of the loop it runs in
        keep.push_back(tk::make_void_command([inside](const std::vector<std::string>&) { inside(); }, "shown"));
        tk::call({"after", 300, keep.back().name()});
        open();
    }
    // The button of `top` (or a window inside it) showing `caption`.
    static std::string buttonOf(const std::string& top, const std::string& caption) {
        for (const auto& c : tk::eval({"winfo", "children", top}).list()) {
            const std::string cls = tk::call({"winfo", "class", c});
            if ((cls == "Button" || cls == "TButton") && tk::call({c, "cget", "-text"}) == caption) return c;
            if (auto b = buttonOf(c, caption); !b.empty()) return b;
        }
        return {};
    }

    // Connected over TCP, a terminal open with two results and their curves.
    axion_TerminalWindow& openTerminalWithResults() {
        scanEthernet();
        EXPECT_TRUE(axion_ConnectedSystemData.connected());
        click(w().axion_BtnOpen);
        auto* term = axion_terminal().window();
        EXPECT_NE(term, nullptr);
        EXPECT_TRUE(gui::pump_until([&] { return resultReads() >= 2; }, 10s));
        for (int i = 1; i <= 2; ++i) {
            ctl.setInputRegisters(0, resultRegisters(resultRecord("BC" + std::to_string(i), "99.5", "OK")));
            EXPECT_TRUE(gui::pump_until([&] { return axion_Curves.size() == static_cast<std::size_t>(i); }, 10s));
        }
        return *term;
    }
    void closeTerminal() {
        boxes->push_answer("yes");   // the results are unsaved
        closeTerminalPopup();
        EXPECT_TRUE(gui::pump_until([] { return axion_terminal().window() == nullptr && !axion_terminal().polling(); }, 10s));
    }

    int sw = 0, sh = 0;
    std::map<std::string, Rect> firstShown;

private:
    tk::Command mapped_;
    static inline int shots_ = 0;
};

TEST_F(ScreenFit, EveryWindowAndPopupLiesInsideTheScreenWithEveryControlOnIt) {
    expectFits(".", "main");
    auto& page = *w().axion_ProgGui;

    // The keyboards of the program page and of the link panel, over the main window.
    struct Field {
        bgui_GuiElement* el;
        const char* name;
    };
    auto& panel = *w().axion_InterfGui;
    panel.selected->set(interface_ETHERNET);
    panel.activateInterface();
    const std::vector<Field> fields = {{&pageField(progsdict_DescProgDict), "keyboard-qwerty"},
                                       {&pageField(progsdict_TorqueTargDict), "keypad"},
                                       {panel.ethWdgs[interfacedict_ETH_IP_IND].get(), "keypad-address"}};
    for (const Field& f : fields) {
        f.el->openWidgetKeyboard();
        expectFits(f.el->popup, f.name, ".");
        EXPECT_EQ(tk::call({"grab", "current"}), f.el->popup) << f.name;
        f.el->closeWidgetKeyboard();
    }
    page.openProgSelNumpad();
    expectFits(page.prgSelPopup, "keypad-program", ".");
    page.closeProgSelNumpad();

    // The settings window, and a keypad opened in it (over it, not over the main window).
    auto& popups = *w().popups;
    popups.axion_OpenOptsPopup();
    expectFits(popups.popup, "settings", ".");
    expectBesideMain(popups.popup, "settings", 20);
    for (auto& el : popups.axion_Opts->optsWdgs) {
        if (!el || el->btnKeyboard.empty() || el->withKeyboard.value_or(keyboard_DISABLED) == keyboard_DISABLED) continue;
        el->openWidgetKeyboard();
        expectFits(el->popup, "settings-keypad", popups.popup);
        el->closeWidgetKeyboard();
        break;
    }
    popups.closePopup();

    // The sequence window, its barcode keyboard and a step's keypad, over it.
    popups.axion_OpenSeqsPopup();
    expectFits(popups.popup, "sequences", ".");
    expectBesideMain(popups.popup, "sequences", 20);
    auto& seqs = *popups.axion_Seqs;
    seqs.openBarcodePopup();
    expectFits(seqs.barcodeEntryPopup, "keyboard-barcode", popups.popup);
    seqs.closeBarCodePopup();
    auto& step = *seqs.seqsGuiElements.at(15)->prgWdg;
    step.openWidgetKeyboard();
    expectFits(step.popup, "sequences-keypad", popups.popup);
    step.closeWidgetKeyboard();
    popups.closePopup();

    // The terminal: inside the screen, its log on it and, scrolled to its end, its statistics.
    auto& term = openTerminalWithResults();
    tk::update();
    const Rect t = rectOf(term.terminalPopup);
    const tk::WindowFrame f = tk::frame_of(term.terminalPopup);
    EXPECT_TRUE(inside({t.x - f.left, t.y - f.top, t.w + f.left + f.right, t.h + f.top + f.bottom}, {0, 0, sw, sh}))
        << "terminal " << text(t) << " framed " << f.left << " " << f.top << " " << f.right << " " << f.bottom;
    EXPECT_EQ(t.w, 1200);
    EXPECT_EQ(firstShown[term.terminalPopup].y, t.y) << "terminal first shown elsewhere";
    expectBesideMain(term.terminalPopup, "terminal", 20);
    const Rect view = rectOf(term.canvas);
    EXPECT_TRUE(inside(rectOf(term.axion_TerminalText), view));
    // The rows reach the scroll bar (their pad of 5 apart).
    for (const std::string& row : {term.axion_TerminalText, term.innerFrame + ".saveFrame", term.innerFrame + ".statsFrame"}) {
        const Rect rr = rectOf(row);
        EXPECT_EQ(rr.x + rr.w, view.x + view.w - 5) << row << " at " << text(rr) << " in " << text(view);
    }
    shoot("terminal");
    tk::call({term.canvas, "yview", "moveto", 1.0});
    tk::update();
    const std::string stats = term.innerFrame + ".statsFrame";
    ASSERT_TRUE(tk::exists(stats));
    expectControlsInside(stats, term.terminalPopup, view, "terminal-statistics");
    shoot("terminal-statistics");
    tk::call({term.canvas, "yview", "moveto", 0.0});

    // The graphs window over the terminal, Save CSV and Close on the screen.
    click(term.axion_BtnOpenCharts);
    ASSERT_TRUE(tk::exists(axion_ChartsPopup));
    expectFits(axion_ChartsPopup, "graphs", term.terminalPopup);
    expectBesideMain(axion_ChartsPopup, "graphs", 40);
    axion_CloseChartsPopup();
    closeTerminal();

    // The progress window of an upload, over the main window (the controller answers slowly
    // meanwhile).
    ctl.setReplyDelay(200ms);
    click(w().axion_BtnUpl);
    ASSERT_TRUE(tool->transfers->running());
    expectFits(tool->transfers->popup, "progress", ".");
    expectBesideMain(tool->transfers->popup, "progress", 20);
    ctl.setReplyDelay(0ms);
    waitForTransfer();
}

TEST_F(ScreenFit, ThePasscodeDialogAndBoxesAreShownWhereTheyStandOverTheirWindow) {
    dialogs::set_service(std::make_shared<dialogs::TkService>());
    opts_Options.set(opts_ELEM_GUESTPWEN, axion::Value(1));
    bool asked = false;
    whileShown([&] { w().popups->axion_OpenOptsPopup(); },
               [&] {
                   std::string dialog;
                   for (const auto& c : tk::eval({"winfo", "children", "."}).list())
                       if (c.rfind(".askstring", 0) == 0) dialog = c;
                   asked = !dialog.empty();
                   if (!asked) return;
                   expectFits(dialog, "passcode", ".");
                   expectBesideMain(dialog, "passcode", 20);
                   // Cancelled: the box "Incorrect passcode." follows over the main window.
                   whileShown([&] { tk::call({dialog + ".buttons.cancel", "invoke"}); },
                              [&] {
                                  const std::string box = ".__tk__messagebox";
                                  ASSERT_TRUE(tk::exists(box));
                                  expectFits(box, "box", ".");
                                  tk::call({box + ".ok", "invoke"});
                              });
               });
    EXPECT_TRUE(asked);
}

TEST_F(ScreenFit, TheSaveAsDialogOfSaveCsvStandsOverTheGraphsWindow) {
    auto& term = openTerminalWithResults();
    click(term.axion_BtnOpenCharts);
    ASSERT_TRUE(tk::exists(axion_ChartsPopup));
    dialogs::set_service(std::make_shared<dialogs::TkService>());
    bool shown = false;
    whileShown([&] { tk::call({axion_BtnSaveCsv_FromChartsPupup, "invoke"}); },
               [&] {
                   std::string dialog = axion_ChartsPopup + ".__tk_filedialog";
                   shown = tk::exists(dialog);
                   // Wherever it stands, it is answered, so that the test goes on.
                   for (const std::string& elsewhere : {term.terminalPopup + ".__tk_filedialog", std::string(".__tk_filedialog")})
                       if (!shown && tk::exists(elsewhere)) dialog = elsewhere;
                   EXPECT_TRUE(shown) << "the Save As dialog is " << dialog;
                   EXPECT_EQ(tk::call({"wm", "title", dialog}), "Save As");
                   expectFits(dialog, "graphs-save-as", axion_ChartsPopup);
                   const std::string cancel = buttonOf(dialog, "Cancel");
                   ASSERT_FALSE(cancel.empty());
                   tk::call({cancel, "invoke"});
               });
    EXPECT_TRUE(shown);
    dialogs::set_service(boxes);
    axion_CloseChartsPopup();
    closeTerminal();
}

} // namespace

namespace {

// The boxes of a field's evaluation and of the sequence editor's Save stand over the window whose
// control asked: the keyboard popup while it is open, the settings or sequence window.
TEST_F(ScreenFit, ABoxStandsOverTheWindowWhoseControlAskedForIt) {
    auto& popups = *w().popups;
    popups.axion_OpenOptsPopup();
    bgui_GuiElement* field = nullptr;
    for (auto& el : popups.axion_Opts->optsWdgs)
        if (el && el->widgetType == "Entry" && el->widgetContent == "Int" && !el->btnKeyboard.empty()) field = el.get();
    ASSERT_NE(field, nullptr);
    boxes->clear();
    field->updateVar->set("12x");
    field->entryEval();
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->parent, popups.popup) << boxes->last()->text;

    field->openWidgetKeyboard();
    ASSERT_TRUE(tk::exists(field->popup));
    boxes->clear();
    field->updateVar->set("12x");
    field->closeWidgetKeyboardWithEval();
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->parent.rfind(".kbpopup", 0), 0u) << boxes->last()->parent;
    popups.closePopup();

    popups.axion_OpenSeqsPopup();
    auto& seqs = *popups.axion_Seqs;
    seqs.seqsGuiElements.at(0)->prgWdg->updateVar->set("x");
    boxes->clear();
    tk::call({seqs.btnSave, "invoke"});
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->parent, popups.popup) << boxes->last()->text;
    popups.closePopup();
}

} // namespace
