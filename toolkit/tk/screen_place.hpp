// Windows open where the tool places them (beside the main window's corner, over a field), kept
// inside the screen with their frame: a window that would run off the screen's right or bottom
// edge is moved back, and one larger than the screen is given the room the screen has.
//
// A window is placed before it is first shown: it stays withdrawn while its size is worked out
// and its place is set, and is then shown there, so it is never seen anywhere else first.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tk {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// What a window manager puts around a window's contents (title bar, borders), in pixels; all
// nought without one.
struct WindowFrame {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const WindowFrame&) const = default;
};

// `want` (the corner of the framed window, the size of its contents) moved, and where larger
// than the screen shrunk, so that the window with `frame` around it lies inside a screen of
// `screenWidth` x `screenHeight` pixels. A window already inside is returned as it is.
ScreenRect inside_screen(ScreenRect want, int screenWidth, int screenHeight, WindowFrame frame = {});

// What `wm geometry` takes to put a window at `r`: "WxH+X+Y", or "+X+Y" to leave its size alone.
std::string geometry_text(const ScreenRect& r, bool withSize);

// The frame the window manager gives top-level `window` now (nought while it is not shown, or
// without a window manager). GUI thread only.
WindowFrame frame_of(const std::string& window);

// The frame a window about to open will get: the one the window manager gave `reference` (a
// shown top-level window, usually the main window), else the one of the main window. GUI thread.
WindowFrame expected_frame(const std::string& reference = ".");

// The size the contents of a window opening beside `reference` may take at most: the screen
// less the frame. GUI thread only.
std::pair<int, int> room_on_screen(const std::string& reference = ".");

// Shows top-level `window` for the first time with the corner of its frame at x, y, inside the
// screen. With no size the window keeps the size it asks for; with a size, that size is kept
// where the screen has room for it. The window is withdrawn while it is placed (callers may have
// withdrawn it at its creation already). `reference` is the window whose frame the new one is
// expected to get. GUI thread only.
void place_on_screen(const std::string& window, int x, int y, std::optional<std::pair<int, int>> size = {},
                     const std::string& reference = ".");

// Shows a withdrawn top-level `window` where the window manager puts it, held to the room the
// screen has. GUI thread only.
void show_on_screen(const std::string& window, const std::string& reference = ".");

} // namespace tk
