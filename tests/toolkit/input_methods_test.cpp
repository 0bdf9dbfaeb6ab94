// Input methods on only while a window taking typed text holds the keyboard focus: switched on
// when such a window takes it, off when it loses it or goes, whatever the window's class and
// whenever it was made.
#include "support/gui_fixture.hpp"

#include "toolkit/tk/input_methods.hpp"

#include <tk.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace {

class InputMethods : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        tk::use_input_methods_while_typing();
        tk::call({"toplevel", ".im"});
    }
    static bool on() { return tk::call({"tk", "useinputmethods"}) == "1"; }
    static std::string make(const std::string& command, const std::string& name) {
        const std::string w = ".im." + name;
        tk::call({command, w});
        tk::call({"pack", w});
        tk::update();
        return w;
    }
};

TEST_F(InputMethods, OnOnlyWhileAWindowTakingTypedTextHoldsTheFocus) {
    EXPECT_FALSE(on());
    struct Kind {
        const char* command;
        bool typedInto;
    };
    const std::vector<Kind> kinds = {
        {"entry", true},          {"text", true},         {"spinbox", true},  {"ttk::entry", true},
        {"ttk::combobox", true},  {"ttk::spinbox", true}, {"button", false},  {"ttk::button", false},
        {"canvas", false},        {"listbox", false},     {"frame", false},   {"ttk::checkbutton", false},
    };
    int n = 0;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.command);
        const std::string w = make(k.command, "w" + std::to_string(n++));
        tk::call({w, "configure", "-takefocus", 1});
        whileFocused([&] { focusOn(w); });
        EXPECT_EQ(on(), k.typedInto);
    }
    // From one window typed into straight to another: still on.
    const std::string a = make("entry", "a"), b = make("ttk::entry", "b");
    whileFocused([&] { focusOn(a); });
    whileFocused([&] { focusOn(b); });
    EXPECT_TRUE(on());
}

TEST_F(InputMethods, OffWhenTheWindowTypedIntoGoesOrTheApplicationLosesTheFocus) {
    const std::string e = make("entry", "e");
    make("button", "b");
    whileFocused([&] { focusOn(e); });
    ASSERT_TRUE(on());
    tk::call({"destroy", e});
    tk::update();
    EXPECT_FALSE(on());

    // The keyboard focus goes to another application (here: to no window), then comes back.
    const std::string f = make("entry", "f");
    whileFocused([&] { focusOn(f); });
    ASSERT_TRUE(on());
    Display* d = Tk_Display(Tk_MainWindow(tk::interp()));
    XSetInputFocus(d, None, RevertToNone, CurrentTime);
    XSync(d, False);
    for (int i = 0; i < 200 && !tk::call({"focus"}).empty(); ++i) tk::update();
    EXPECT_EQ(tk::call({"focus"}), "");
    EXPECT_FALSE(on());
    whileFocused([&] { focusOn(f); });
    EXPECT_TRUE(on());
}

} // namespace
