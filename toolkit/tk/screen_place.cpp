/*
 * Keeps top-level windows and their window-manager frame inside the screen. frame_of measures a
 * frame by comparing the manager's outer window with the client's root position and size.
 * expected_frame takes that frame from a reference window or from the main window. place_on_screen
 * withdraws the window, fixes its size, clamps it with inside_screen against the expected frame,
 * sets the geometry and shows it. It then clamps once more against the frame actually given.
 * show_on_screen only caps the requested size to the room the screen leaves.
 */
#include "toolkit/tk/screen_place.hpp"

#include "toolkit/tk/tk.hpp"

#include <tk.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>

namespace tk {

namespace {

int number(const Args& words) { return static_cast<int>(eval(words).as_int()); }

} // namespace

// Example: {x=10, y=20, width=300, height=200} gives "300x200+10+20" with size and "+10+20"
// without.
std::string geometry_text(const ScreenRect& r, bool withSize) {
    std::string text;
    if (withSize) {
        text += std::to_string(r.width);
        text += 'x';
        text += std::to_string(r.height);
    }
    text += '+';
    text += std::to_string(r.x);
    text += '+';
    text += std::to_string(r.y);
    return text;
}

namespace {

// A frame wider than this is no window manager's title bar or border: not trusted.
constexpr int kMostFrame = 200;

// A negative or overlarge figure counts as no frame on that side: 250 gives 0, 30 stays 30.
int trusted(int v) { return v < 0 || v > kMostFrame ? 0 : v; }

void withdraw_if_shown(const std::string& window) {
    if (call({"wm", "state", window}) != "withdrawn") call({"wm", "withdraw", window});
}

} // namespace

ScreenRect inside_screen(ScreenRect want, int screenWidth, int screenHeight, WindowFrame frame) {
    ScreenRect r = want;
    const int across = frame.left + frame.right, down = frame.top + frame.bottom;
    // The max(1, …) keeps a size when the frame alone fills the screen, and max(0, …) keeps
    // clamp's upper bound at or above 0. Example: screen 1920x1080, frame 2/30/2/2, want {1800,
    // 100, 400, 300}: width stays 400, x is clamped to 1920−400−4 = 1516, and y stays 100.
    r.width = std::max(1, std::min(r.width, screenWidth - across));
    r.height = std::max(1, std::min(r.height, screenHeight - down));
    r.x = std::clamp(r.x, 0, std::max(0, screenWidth - r.width - across));
    r.y = std::clamp(r.y, 0, std::max(0, screenHeight - r.height - down));
    return r;
}

WindowFrame frame_of(const std::string& window) {
    if (!exists(window) || call({"winfo", "ismapped", window}) != "1") return {};
    // Base 0 accepts the 0x form of the window id; text that does not parse gives 0, which is
    // handled below.
    const ::Window outer = std::strtoul(call({"wm", "frame", window}).c_str(), nullptr, 0);
    Tk_Window main = Tk_MainWindow(interp());
    if (!outer || !main) return {};
    Display* display = Tk_Display(main);
    // The frame may go under us (a window manager restarting): its errors are ignored.
    Tk_ErrorHandler ignore = Tk_CreateErrorHandler(display, -1, -1, -1, nullptr, nullptr);
    ::Window root = 0, child = 0;
    int fx = 0, fy = 0;
    unsigned fw = 0, fh = 0, border = 0, depth = 0;
    bool ok = XGetGeometry(display, outer, &root, &fx, &fy, &fw, &fh, &border, &depth) != 0 &&
              XTranslateCoordinates(display, outer, root, 0, 0, &fx, &fy, &child) != 0;
    Tk_DeleteErrorHandler(ignore);
    if (!ok) return {};
    const int b = static_cast<int>(border);
    // These are the outer window's edges, border included. Example: outer at 100,70 sized 404x432,
    // client at 102,100 sized 400x400, gives a frame of 2, 30, 2, 2.
    const int left = fx - b, top = fy - b;
    const int right = fx + static_cast<int>(fw) + b, bottom = fy + static_cast<int>(fh) + b;
    const int cx = number({"winfo", "rootx", window}), cy = number({"winfo", "rooty", window});
    const int cw = number({"winfo", "width", window}), ch = number({"winfo", "height", window});
    return {trusted(cx - left), trusted(cy - top), trusted(right - (cx + cw)), trusted(bottom - (cy + ch))};
}

WindowFrame expected_frame(const std::string& reference) {
    WindowFrame f;
    if (!reference.empty() && exists(reference)) f = frame_of(call({"winfo", "toplevel", reference}));
    // A reference without a frame, such as one not yet mapped, falls back to the main window's
    // frame.
    if (f == WindowFrame{} && reference != ".") f = frame_of(".");
    return f;
}

std::pair<int, int> room_on_screen(const std::string& reference) {
    const std::string on = !reference.empty() && exists(reference) ? reference : std::string(".");
    const WindowFrame f = expected_frame(on);
    return {number({"winfo", "screenwidth", on}) - f.left - f.right,
            number({"winfo", "screenheight", on}) - f.top - f.bottom};
}

void place_on_screen(const std::string& window, int x, int y, std::optional<std::pair<int, int>> size,
                     const std::string& reference) {
    withdraw_if_shown(window);
    ScreenRect want{x, y, 0, 0};
    if (size) {
        want.width = size->first;
        want.height = size->second;
    } else {
        // The size the window asks for, once its contents have been laid out (it is withdrawn:
        // nothing is mapped by this).
        call({"update", "idletasks"});
        want.width = number({"winfo", "reqwidth", window});
        want.height = number({"winfo", "reqheight", window});
    }
    const int sw = number({"winfo", "screenwidth", window}), sh = number({"winfo", "screenheight", window});
    const WindowFrame expected = expected_frame(reference);
    const ScreenRect r = inside_screen(want, sw, sh, expected);
    const bool resized = r.width != want.width || r.height != want.height;
    // Size is sent only when given or shrunk; "+X+Y" leaves the window its own requested size.
    call({"wm", "geometry", window, geometry_text(r, size.has_value() || resized)});
    call({"wm", "deiconify", window});
    if (expected == WindowFrame{}) return;
    // A window manager may frame this window otherwise than the reference (a resizable window
    // gets a grip at its bottom): once it is shown, the frame it got is the one that counts.
    call({"update", "idletasks"});
    const WindowFrame got = frame_of(window);
    // A nought frame, from a window not yet mapped or no window manager, gives no better figure,
    // so the first placement stands.
    if (got == expected || got == WindowFrame{}) return;
    const ScreenRect again = inside_screen(r, sw, sh, got);
    if (again != r)
        call({"wm", "geometry", window, geometry_text(again, again.width != r.width || again.height != r.height ||
                                                                  size.has_value() || resized)});
}

void show_on_screen(const std::string& window, const std::string& reference) {
    withdraw_if_shown(window);
    call({"update", "idletasks"});
    const int w = number({"winfo", "reqwidth", window}), h = number({"winfo", "reqheight", window});
    const auto [roomW, roomH] = room_on_screen(reference);
    // Only a window wider or taller than the room is sized, and each side takes the smaller value:
    // 900x1200 against room 1916x1048 becomes 900x1048. No position is set.
    if (w > roomW || h > roomH)
        call({"wm", "geometry", window, std::to_string(std::min(w, roomW)) + "x" + std::to_string(std::min(h, roomH))});
    call({"wm", "deiconify", window});
}

} // namespace tk
