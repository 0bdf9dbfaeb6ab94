// Windows placed inside the screen with their frame: the arithmetic alone, then real windows on
// a 1280x800 X server, bare and under a window manager (CMakeLists.txt runs them under openbox
// too), where a resizable window is framed otherwise than the main window.
#include "toolkit/tk/screen_place.hpp"

#include "support/gui_fixture.hpp"
#include "support/window_manager.hpp"
#include "toolkit/bgui.hpp"
#include "toolkit/keyboard_codes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// A window of the given content size at the given corner, on a 1280x800 screen, with and without
// a window manager's frame: moved in, and shrunk only where larger than the room the screen has.
TEST(InsideScreen, MovesInThenShrinksWithTheFrameCounted) {
    const tk::WindowFrame none{}, framed{1, 20, 1, 5};
    struct Case {
        const char* what;
        tk::ScreenRect want;
        tk::WindowFrame frame;
        tk::ScreenRect got;
    } cases[] = {
        {"fits", {20, 20, 400, 300}, none, {20, 20, 400, 300}},
        {"fits framed", {20, 20, 400, 300}, framed, {20, 20, 400, 300}},
        {"runs off right and bottom", {1000, 700, 400, 300}, none, {880, 500, 400, 300}},
        {"framed, runs off", {1000, 700, 400, 300}, framed, {878, 475, 400, 300}},
        {"left of and above the screen", {-30, -5, 400, 300}, framed, {0, 0, 400, 300}},
        {"wider than the screen", {40, 40, 1360, 300}, none, {0, 40, 1280, 300}},
        {"framed, wider and higher", {40, 40, 1360, 850}, framed, {0, 0, 1278, 775}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tk::inside_screen(c.want, 1280, 800, c.frame), c.got) << c.what;
    }
}

// The place alone moves a window and leaves its size to it; a corner off the screen's left or top
// keeps its sign after the "+", which Tk reads as a distance from the left or top edge.
TEST(GeometryText, SizeOnlyWhenAsked) {
    EXPECT_EQ(tk::geometry_text({460, 250, 400, 300}, false), "+460+250");
    EXPECT_EQ(tk::geometry_text({460, 250, 400, 300}, true), "400x300+460+250");
    EXPECT_EQ(tk::geometry_text({-5, -20, 0, 0}, false), "+-5+-20");
}

int number(const tk::Args& words) { return static_cast<int>(tk::eval(words).as_int()); }

// The main window shown at +100+80, not resizable (as the tool's is), framed where a window
// manager runs.
class ScreenPlace : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(testsupport::show_main_window("300x200+100+80"));
    }

    // A new top-level window, withdrawn, whose contents ask for w x h pixels.
    static std::string newWindow(const std::string& path, int w, int h, bool resizable) {
        tk::call({"toplevel", path, "-width", w, "-height", h});
        tk::call({"wm", "withdraw", path});
        tk::call({"wm", "resizable", path, resizable ? 1 : 0, resizable ? 1 : 0});
        return path;
    }

    // Waits until top-level `window` is shown, and framed where a window manager runs.
    static bool shownFramed(const std::string& window) {
        const char* wm = std::getenv("AXION_TEST_WM");
        const bool framedWanted = wm && *wm;
        return gui::pump_until(
            [&] {
                return tk::call({"winfo", "ismapped", window}) == "1" &&
                       (!framedWanted || tk::frame_of(window) != tk::WindowFrame{});
            },
            std::chrono::seconds(5));
    }

    // Where `window`, shown, stands with its frame: x, y, right and bottom edges.
    static tk::ScreenRect framed(const std::string& window) {
        tk::update();
        const tk::WindowFrame f = tk::frame_of(window);
        const int x = number({"winfo", "rootx", window}) - f.left, y = number({"winfo", "rooty", window}) - f.top;
        return {x, y, x + f.left + number({"winfo", "width", window}) + f.right,
                y + f.top + number({"winfo", "height", window}) + f.bottom};
    }
};

// Placed from the main window's frame corner plus an offset, a window's frame stands that far from
// the main window's, wherever the window manager puts the contents inside the frame.
TEST_F(ScreenPlace, AWindowPlacedFromTheMainWindowsCornerStandsThatFarFromItsFrame) {
    ASSERT_EQ(tk::frame_corner("."), (std::pair{100, 80}));
    for (const bool resizable : {false, true}) {
        const std::string w = newWindow(resizable ? ".resizable" : ".fixed", 300, 150, resizable);
        const auto [x, y] = tk::frame_corner(".");
        tk::place_on_screen(w, x + 20, y + 20);
        const tk::ScreenRect r = framed(w);
        EXPECT_EQ(r.x, 120) << w;
        EXPECT_EQ(r.y, 100) << w;
        EXPECT_EQ(tk::frame_corner(w), (std::pair{120, 100})) << w;
        tk::call({"destroy", w});
    }
}

// A field's keyboard popup stands from its window's frame corner, as every window the tool
// places: the QWERTY keyboard 20 pixels right of and below it, a keypad a third of the window's
// width plus 60 pixels right and a third of its height down; kept inside the screen with the
// frame it got. Placed from where the window's contents start, the popup would stand lower and
// further right by the window manager's frame.
TEST_F(ScreenPlace, AFieldsKeyboardPopupStandsFromItsWindowsFrame) {
    const std::string frame = tk::child_path(".", "fields");
    tk::call({"frame", frame});
    tk::call({"place", frame, "-x", 0, "-y", 0});
    const auto [mx, my] = tk::frame_corner(".");
    ASSERT_EQ(std::pair(mx, my), (std::pair{100, 80}));
    const int sw = number({"winfo", "screenwidth", "."}), sh = number({"winfo", "screenheight", "."});
    struct Case {
        const char* what;
        int layout;
        const char* content;
        int dx, dy;
    } cases[] = {
        {"QWERTY", keyboard_QWERTY, "Text", 20, 20},
        {"keypad", keyboard_NUMPAD, "Int", 300 / 3 + 60, 200 / 3},
    };
    for (const Case& c : cases) {
        guiElementDict d;
        d.wdgType = "Entry";
        d.wdgContent = c.content;
        d.withKeyboard = c.layout;
        d.updateVar = tk::Holder::create();
        bgui_GuiElement field(frame, 0, 0, d, ".");
        field.openWidgetKeyboard();
        ASSERT_TRUE(tk::exists(field.popup)) << c.what;
        ASSERT_TRUE(shownFramed(field.popup)) << c.what;
        const tk::ScreenRect want =
            tk::inside_screen({mx + c.dx, my + c.dy, number({"winfo", "width", field.popup}),
                               number({"winfo", "height", field.popup})},
                              sw, sh, tk::frame_of(field.popup));
        EXPECT_EQ(tk::frame_corner(field.popup), (std::pair{want.x, want.y})) << c.what;
        field.closeWidgetKeyboard();
        EXPECT_FALSE(tk::exists(field.popup)) << c.what;
    }
    tk::call({"destroy", frame});
}

// A window asked to be larger than the room the screen has, or to run off its bottom, lies inside
// the screen with the frame it got: a resizable one is framed with a grip the main window lacks.
TEST_F(ScreenPlace, AWindowFillingTheScreenKeepsTheFrameItGotOnTheScreen) {
    struct Case {
        const char* what;
        int x, y, w, h;
        bool resizable;
    } cases[] = {
        {"resizable, the screen's height", 20, 0, 400, 800, true},
        {"resizable, higher than the screen", 20, 20, 400, 850, true},
        {"resizable, off the bottom right", 1000, 500, 400, 600, true},
        {"fixed, the screen's height", 20, 0, 400, 800, false},
    };
    const int sw = number({"winfo", "screenwidth", "."}), sh = number({"winfo", "screenheight", "."});
    ASSERT_EQ(sh, 800) << "the cases are made for a screen 800 pixels high";
    for (const Case& c : cases) {
        const std::string w = newWindow(".filling", c.w, c.h, c.resizable);
        tk::place_on_screen(w, c.x, c.y, std::pair{c.w, c.h});
        const tk::ScreenRect r = framed(w);
        EXPECT_GE(r.x, 0) << c.what;
        EXPECT_GE(r.y, 0) << c.what;
        EXPECT_LE(r.width, sw) << c.what << ": right edge";
        EXPECT_LE(r.height, sh) << c.what << ": bottom edge";
        // It takes the room there is: no more than its frame's grip short of the bottom.
        if (c.h >= sh) {
            EXPECT_GE(r.height, sh - 10) << c.what;
        }
        tk::call({"destroy", w});
    }
}

} // namespace
