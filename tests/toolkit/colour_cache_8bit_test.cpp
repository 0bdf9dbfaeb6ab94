// Colours on a screen that is not true colour (this binary's X server has an 8-bit screen): every
// allocation takes a colour cell of the server's, so the cache stands aside, keeps nothing, and
// each colour given back frees its cell on the server.
#include "support/gui_fixture.hpp"

#include "toolkit/tk/colour_cache.hpp"
#include "toolkit/tk/test_hooks.hpp"

#include <tk.h>

#include <X11/Xlib.h>

#include <vector>

namespace {

Display* tkDisplay() { return Tk_Display(Tk_MainWindow(tk::interp())); }

// How many cells of the colormap are free now, by taking them all and giving them back.
int freeCells(Display* d, Colormap cmap) {
    std::vector<unsigned long> taken;
    unsigned long pixel = 0;
    while (taken.size() < 4096 && XAllocColorCells(d, cmap, False, nullptr, 0, &pixel, 1)) taken.push_back(pixel);
    if (!taken.empty()) XFreeColors(d, cmap, taken.data(), static_cast<int>(taken.size()), 0);
    XSync(d, False);
    return static_cast<int>(taken.size());
}

} // namespace

class ColourCacheOn8BitScreen : public GuiTest {};

TEST_F(ColourCacheOn8BitScreen, KeepsNothingAndEveryColourGivenBackFreesItsCell) {
    Display* d = tkDisplay();
    const int screen = DefaultScreen(d);
    ASSERT_EQ(DefaultDepth(d, screen), 8);
    ASSERT_NE(DefaultVisual(d, screen)->c_class, TrueColor);
    const Colormap cmap = DefaultColormap(d, screen);

    // Tk's start and a photo image shown: nothing kept, nothing answered from here.
    const std::string img = tk::call({"image", "create", "photo", "-width", 8, "-height", 8});
    tk::call({img, "put", "#3a7bc8", "-to", 0, 0, 8, 8});
    tk::call({"label", ".picture", "-image", img});
    tk::call({"pack", ".picture"});
    tk::update();
    tk::call({"destroy", ".picture"});
    tk::call({"image", "delete", img});
    tk::update();

    // A colour asked for twice and given back twice: its cell is free again.
    const int before = freeCells(d, cmap);
    ASSERT_GT(before, 0);
    XColor a{}, b{};
    a.red = b.red = 0x1357;
    a.green = b.green = 0x2468;
    a.blue = b.blue = 0x9abc;
    ASSERT_TRUE(XAllocColor(d, cmap, &a));
    ASSERT_TRUE(XAllocColor(d, cmap, &b));
    EXPECT_EQ(a.pixel, b.pixel);
    EXPECT_EQ(freeCells(d, cmap), before - 1);
    XFreeColors(d, cmap, &a.pixel, 1, 0);
    XFreeColors(d, cmap, &b.pixel, 1, 0);
    EXPECT_EQ(freeCells(d, cmap), before);

    const tk::detail::ColourCacheCounts counts = tk::detail::colour_cache_counts_for_tests();
    EXPECT_EQ(counts.kept, 0u);
    EXPECT_EQ(counts.answered, 0u);
    EXPECT_EQ(counts.asked, 0u);
}
