// What start-up leaves out to show the main window sooner, and what it keeps: input methods are
// on only while a window typed into holds the focus (accented characters composed from dead keys
// and compose sequences), and the class fonts the page's widgets are made with stay open.
#include "app/axion_tool.hpp"
#include "catalogues/progs_dict.hpp"
#include "toolkit/tk/test_hooks.hpp"
#include "../window/window_fixture.hpp"

#include <tk.h>

#include <algorithm>
#include <cstdlib>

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

bool inputMethodsOn() { return tk::call({"tk", "useinputmethods"}) == "1"; }

TEST_F(StartUp, InputMethodsOnlyWhileAnEntryHoldsTheFocusAndDeadKeysStillCompose) {
    tool = std::make_unique<axion_Tool>();
    EXPECT_FALSE(inputMethodsOn());
    tk::call({"wm", "deiconify", "."});
    tk::update();
    EXPECT_FALSE(inputMethodsOn());

    const auto& page = *tool->win->axion_ProgGui;
    whileFocused([&] { focusOn(page.progSelNum->btnInc); });
    EXPECT_FALSE(inputMethodsOn());
    whileFocused([&] { focusOn(page.progSelNum->widget); });
    EXPECT_TRUE(inputMethodsOn());
    whileFocused([&] { focusOn(page.progSelNum->btnInc); });
    EXPECT_FALSE(inputMethodsOn());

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

    // The class fonts the page's widgets are made with stay open.
    const auto kept = tk::detail::fonts_kept_open_for_tests();
    for (const char* f : {"TkDefaultFont", "TkTextFont"})
        EXPECT_NE(std::find(kept.begin(), kept.end(), f), kept.end()) << f;
}

} // namespace
