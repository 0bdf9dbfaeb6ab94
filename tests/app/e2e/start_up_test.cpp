// What start-up leaves out to show the main window sooner, and what it keeps: the windows typed
// into get their input contexts when they first take the focus (accented characters composed
// from dead keys and compose sequences), the others get none.
#include "app/axion_tool.hpp"
#include "catalogues/progs_dict.hpp"
#include "toolkit/first_show.hpp"
#include "../window/window_fixture.hpp"

#include <tk.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

class StartUp : public MainWindowTest {
protected:
    void TearDown() override {
        tool.reset();
        MainWindowTest::TearDown();
    }
    std::unique_ptr<axion_Tool> tool;
};

void eachWindow(const std::string& w, const std::function<void(const std::string&)>& fn) {
    fn(w);
    for (const auto& c : tk::eval({"winfo", "children", w}).list()) eachWindow(c, fn);
}

TEST_F(StartUp, OnlyTheWindowsTypedIntoGetInputContexts) {
    tool = std::make_unique<axion_Tool>();
    int typed = 0, plain = 0;
    eachWindow(".", [&](const std::string& w) {
        const std::string cls = tk::call({"winfo", "class", w});
        const bool text = cls == "Entry" || cls == "Text" || cls == "TCombobox" || cls == "Spinbox";
        if (w == "." || text) {
            EXPECT_TRUE(tk::takes_input_context(w)) << w << " (" << cls << ")";
            ++typed;
        } else {
            EXPECT_FALSE(tk::takes_input_context(w)) << w << " (" << cls << ")";
            ++plain;
        }
    });
    EXPECT_GT(typed, 20);
    EXPECT_GT(plain, 200);

    // Shown, neither an entry nor a button of the page has a context yet; the entry gets its
    // own (what composes "\xE9" from a dead key and "e") when it takes the focus, the button never.
    tk::call({"wm", "deiconify", "."});
    tk::update();
    const auto& page = *tool->win->axion_ProgGui;
    EXPECT_FALSE(tk::has_input_context(page.progSelNum->widget));
    EXPECT_FALSE(tk::has_input_context(page.progSelNum->btnInc));
    whileFocused([&] { focusOn(page.progSelNum->widget); });
    EXPECT_TRUE(tk::has_input_context(page.progSelNum->widget));
    EXPECT_FALSE(tk::has_input_context(page.progSelNum->btnInc));

    // A dead key and "e" typed into the page's Description, as the X server delivers them:
    // composed into "\xE9".
    const auto& desc = *page.progsParamsWdg.at(static_cast<std::size_t>(progsdict_DescProgDict->index.value()));
    tk::call({page.tabPanel, "select", page.tab4});
    tk::update();
    whileFocused([&] {
        desc.updateVar->set("");
        focusOn(desc.widget);
        Display* d = Tk_Display(Tk_MainWindow(tk::interp()));
        const Window w = std::strtoul(tk::call({"winfo", "id", desc.widget}).c_str(), nullptr, 0);
        KeyCode dead = XKeysymToKeycode(d, XK_dead_acute);
        if (!dead) {
            // The test server's keyboard has no dead key: one spare key becomes one.
            int minCode = 0, maxCode = 0;
            XDisplayKeycodes(d, &minCode, &maxCode);
            KeySym ks = XK_dead_acute;
            dead = static_cast<KeyCode>(maxCode - 1);
            XChangeKeyboardMapping(d, dead, 1, &ks, 1);
            XSync(d, False);
            tk::update();
        }
        for (KeyCode k : {dead, XKeysymToKeycode(d, XK_e)}) {
            for (int type : {KeyPress, KeyRelease}) {
                XEvent ev{};
                ev.xkey.type = type;
                ev.xkey.display = d;
                ev.xkey.window = w;
                ev.xkey.root = DefaultRootWindow(d);
                ev.xkey.same_screen = True;
                ev.xkey.keycode = k;
                XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
                XFlush(d);
                tk::update();
            }
        }
    });
    EXPECT_EQ(desc.updateVar->get(), "\xE9");

    // The display's input method was opened once, not three times, and is the one composing.
    EXPECT_TRUE(tk::has_input_method());
    EXPECT_EQ(tk::repeated_input_method_opens_skipped(), 1);

    // A window made later gets its context as before.
    tk::call({"toplevel", ".later"});
    tk::call({"button", ".later.b", "-text", "Ok"});
    tk::call({"pack", ".later.b"});
    tk::update();
    EXPECT_TRUE(tk::has_input_context(".later.b"));
    tk::call({"destroy", ".later"});

    // The class fonts the page's widgets are made with stay open.
    const auto kept = tk::fonts_kept_open();
    for (const char* f : {"TkDefaultFont", "TkTextFont"})
        EXPECT_NE(std::find(kept.begin(), kept.end(), f), kept.end()) << f;
}

} // namespace
