// Colours Tk asks for on the true-colour test screen: the first photo image waits for no colour
// of its own, every answer is the one the X server gives, and what Tk gives back leaves the
// server's accounts right.
#include "support/gui_fixture.hpp"

#include "toolkit/tk/colour_cache.hpp"
#include "toolkit/tk/test_hooks.hpp"

#include <tk.h>

#include <X11/Xlib.h>

#include <vector>

namespace {

Display* tkDisplay() { return Tk_Display(Tk_MainWindow(tk::interp())); }

// Counts the X errors of the requests made while it lives, on Tk's display.
class ErrorCount {
public:
    ErrorCount() : handler_(Tk_CreateErrorHandler(tkDisplay(), -1, -1, -1, &ErrorCount::seen, this)) {}
    ~ErrorCount() { Tk_DeleteErrorHandler(handler_); }
    int errors() {
        XSync(tkDisplay(), False);
        return errors_;
    }

private:
    static int seen(ClientData me, XErrorEvent*) {
        ++static_cast<ErrorCount*>(me)->errors_;
        return 0;
    }
    Tk_ErrorHandler handler_;
    int errors_ = 0;
};

XColor rgb(unsigned short r, unsigned short g, unsigned short b) {
    XColor c{};
    c.red = r;
    c.green = g;
    c.blue = b;
    return c;
}

} // namespace

class ColourCache : public GuiTest {};

TEST_F(ColourCache, TheFirstPhotoImageShownWaitsForNoColourOfItsOwn) {
    ASSERT_EQ(DefaultVisual(tkDisplay(), DefaultScreen(tkDisplay()))->c_class, TrueColor);
    const tk::detail::ColourCacheCounts before = tk::detail::colour_cache_counts_for_tests();
    EXPECT_GE(before.kept, 256u);
    const std::string img = tk::call({"image", "create", "photo", "-width", 8, "-height", 8});
    tk::call({img, "put", "#3a7bc8", "-to", 0, 0, 8, 8});
    tk::call({"label", ".picture", "-image", img});
    tk::call({"pack", ".picture"});
    tk::update();
    const tk::detail::ColourCacheCounts after = tk::detail::colour_cache_counts_for_tests();
    EXPECT_EQ(after.asked, before.asked);
    EXPECT_GE(after.answered - before.answered, 256u);
    tk::call({"destroy", ".picture"});
    tk::call({"image", "delete", img});
}

TEST_F(ColourCache, EveryAnswerIsTheOneTheServerGivesOnItsOwn) {
    // A second connection asks the server for each colour itself (its first request for a
    // colour goes to the server); Tk's connection answers the same colours from what it holds.
    Display* other = XOpenDisplay(DisplayString(tkDisplay()));
    ASSERT_NE(other, nullptr);
    std::vector<XColor> asked;
    for (int i = 0; i < 256; ++i) asked.push_back(rgb(i * 257, i * 257, i * 257));
    for (auto c : {rgb(0x1234, 0x5678, 0x9abc), rgb(0xffff, 0, 0x8000), rgb(0x00ff, 0xff00, 0x7f7f)})
        asked.push_back(c);
    for (const XColor& want : asked) {
        XColor mine = want, theirs = want;
        ASSERT_TRUE(XAllocColor(tkDisplay(), DefaultColormap(tkDisplay(), DefaultScreen(tkDisplay())), &mine));
        ASSERT_TRUE(XAllocColor(other, DefaultColormap(other, DefaultScreen(other)), &theirs));
        EXPECT_EQ(mine.pixel, theirs.pixel) << want.red << " " << want.green << " " << want.blue;
        EXPECT_EQ(mine.red, theirs.red);
        EXPECT_EQ(mine.green, theirs.green);
        EXPECT_EQ(mine.blue, theirs.blue);
    }
    XCloseDisplay(other);
}

TEST_F(ColourCache, ColoursGivenBackLeaveTheServersAccountsRight) {
    ErrorCount count;
    Display* d = tkDisplay();
    const Colormap cmap = DefaultColormap(d, DefaultScreen(d));

    // A photo image's whole colour table given back when the image goes.
    const std::string img = tk::call({"image", "create", "photo", "-width", 4, "-height", 4});
    tk::call({img, "put", "#10e0a0", "-to", 0, 0, 4, 4});
    tk::call({"label", ".picture", "-image", img});
    tk::call({"pack", ".picture"});
    tk::update();
    tk::call({"destroy", ".picture"});
    tk::call({"image", "delete", img});
    tk::update();

    // One colour asked for twice and given back twice, then asked for again.
    XColor a = rgb(0x4444, 0x5555, 0x6666), b = a;
    ASSERT_TRUE(XAllocColor(d, cmap, &a));
    ASSERT_TRUE(XAllocColor(d, cmap, &b));
    EXPECT_EQ(a.pixel, b.pixel);
    XFreeColors(d, cmap, &a.pixel, 1, 0);
    XFreeColors(d, cmap, &b.pixel, 1, 0);
    XColor c = rgb(0x4444, 0x5555, 0x6666);
    ASSERT_TRUE(XAllocColor(d, cmap, &c));
    EXPECT_EQ(c.pixel, a.pixel);
    XFreeColors(d, cmap, &c.pixel, 1, 0);

    // The same pixel allocated by name (which goes to the server) and by value: both given back.
    XColor byName{}, exact{};
    ASSERT_TRUE(XAllocNamedColor(d, cmap, "#4a4b4c", &byName, &exact));
    XColor byValue = rgb(0x4a4a, 0x4b4b, 0x4c4c);
    ASSERT_TRUE(XAllocColor(d, cmap, &byValue));
    EXPECT_EQ(byName.pixel, byValue.pixel);
    XFreeColors(d, cmap, &byName.pixel, 1, 0);
    XFreeColors(d, cmap, &byValue.pixel, 1, 0);

    EXPECT_EQ(count.errors(), 0);
}

TEST_F(ColourCache, WhatWasKeptForADisplayGoesWithIt) {
    const std::size_t before = tk::detail::colour_cache_counts_for_tests().kept;
    Display* other = XOpenDisplay(DisplayString(tkDisplay()));
    ASSERT_NE(other, nullptr);
    XColor c = rgb(0x0102, 0x0304, 0x0506);
    ASSERT_TRUE(XAllocColor(other, DefaultColormap(other, DefaultScreen(other)), &c));
    EXPECT_EQ(tk::detail::colour_cache_counts_for_tests().kept, before + 1);
    XCloseDisplay(other);
    EXPECT_EQ(tk::detail::colour_cache_counts_for_tests().kept, before);

    // A new connection, perhaps at the same address, asks the server again.
    Display* again = XOpenDisplay(DisplayString(tkDisplay()));
    ASSERT_NE(again, nullptr);
    const std::size_t asked = tk::detail::colour_cache_counts_for_tests().asked;
    XColor d = rgb(0x0102, 0x0304, 0x0506);
    ASSERT_TRUE(XAllocColor(again, DefaultColormap(again, DefaultScreen(again)), &d));
    EXPECT_EQ(tk::detail::colour_cache_counts_for_tests().asked, asked + 1);
    XCloseDisplay(again);
}
