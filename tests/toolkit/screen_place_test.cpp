#include "toolkit/tk/screen_place.hpp"

#include <gtest/gtest.h>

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

} // namespace
