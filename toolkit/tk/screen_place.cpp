#include "toolkit/tk/screen_place.hpp"

#include "toolkit/tk/tk.hpp"

#include <algorithm>

namespace tk {

ScreenRect inside_screen(ScreenRect want, int screenWidth, int screenHeight) {
    ScreenRect r = want;
    r.width = std::min(r.width, screenWidth);
    r.height = std::min(r.height, screenHeight);
    r.x = std::clamp(r.x, 0, std::max(0, screenWidth - r.width));
    r.y = std::clamp(r.y, 0, std::max(0, screenHeight - r.height));
    return r;
}

void place_on_screen(const std::string& window, int x, int y, std::optional<std::pair<int, int>> size) {
    const int sw = static_cast<int>(eval({"winfo", "screenwidth", window}).as_int());
    const int sh = static_cast<int>(eval({"winfo", "screenheight", window}).as_int());
    ScreenRect want{x, y, 0, 0};
    if (size) {
        want.width = size->first;
        want.height = size->second;
    } else {
        // The size the window asks for, once its contents have been laid out.
        call({"update", "idletasks"});
        want.width = static_cast<int>(eval({"winfo", "reqwidth", window}).as_int());
        want.height = static_cast<int>(eval({"winfo", "reqheight", window}).as_int());
    }
    const ScreenRect r = inside_screen(want, sw, sh);
    // Starts from a string, not "+" + ...: GCC 12 -O3 warns of a copy onto itself there (-Wrestrict).
    std::string geometry = std::string(1, '+') + std::to_string(r.x) + "+" + std::to_string(r.y);
    if (size || r.width != want.width || r.height != want.height)
        geometry = std::to_string(r.width) + "x" + std::to_string(r.height) + geometry;
    call({"wm", "geometry", window, geometry});
}

} // namespace tk
