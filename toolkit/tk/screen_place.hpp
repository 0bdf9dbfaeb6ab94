// Popups open where the tool places them (beside the main window's corner, over a field), kept
// inside the screen: a popup that would run off the screen's right or bottom edge is moved back,
// and one larger than the screen is given the screen's size in that direction.
#pragma once

#include <optional>
#include <string>

namespace tk {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// `want` moved (and, when larger than the screen, shrunk) so that it lies inside a screen of
// `screenWidth` x `screenHeight` pixels. A rectangle already inside is returned as it is.
ScreenRect inside_screen(ScreenRect want, int screenWidth, int screenHeight);

// Places top-level `window` with its corner at x, y, inside the screen it is on. With no size the
// window keeps the size it asks for (its geometry is worked out first); with a size, that size is
// kept where the screen has room for it. GUI thread only.
void place_on_screen(const std::string& window, int x, int y, std::optional<std::pair<int, int>> size = {});

} // namespace tk
