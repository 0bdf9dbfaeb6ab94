// A real click of mouse button 1, made through the X server's test extension: the server sends
// it to whatever window is on top at that point, as it would the operator's click, and Tk gets
// it from its event queue like any other (unlike `event generate`, which skips the queue).
// GUI thread only (it reads the widget's place on the screen).
#pragma once

#include "toolkit/tk/tk.hpp"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Clicks the middle of widget `w`; false when the test extension could not be reached.
inline bool real_click(const std::string& w) {
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned int, int, unsigned long);
    static void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    auto motion = reinterpret_cast<Motion>(dlsym(lib, "XTestFakeMotionEvent"));
    auto button = reinterpret_cast<Button>(dlsym(lib, "XTestFakeButtonEvent"));
    if (!motion || !button) return false;
    const int x = std::stoi(tk::call({"winfo", "rootx", w})) + std::stoi(tk::call({"winfo", "width", w})) / 2;
    const int y = std::stoi(tk::call({"winfo", "rooty", w})) + std::stoi(tk::call({"winfo", "height", w})) / 2;
    Display* dpy = XOpenDisplay(tk::call({"winfo", "screen", "."}).c_str());
    if (!dpy) return false;
    motion(dpy, -1, x, y, 0);
    button(dpy, 1, True, 0);
    button(dpy, 1, False, 0);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return true;
}

// Answers the message box over `parent` by real clicks on its button `button`, from a Tcl timer
// (so it works while the box waits for the operator): a click every half second while the box
// is on the screen. A box that no click answers within 10 s is answered directly, so that the
// test ends, and `rescued` says so. GUI thread only.
class BoxClicker {
public:
    explicit BoxClicker(const std::string& parent, const std::string& button = "ok")
        : box_(parent.empty() || parent == "." ? std::string(".__tk__messagebox") : parent + ".__tk__messagebox"),
          button_(box_ + "." + button),
          answer_(button) {
        tick_ = tk::make_void_command([this](const std::vector<std::string>&) { tick(); }, "boxclicker");
        tk::call({"after", 50, tick_.name()});
    }
    ~BoxClicker() {
        if (tk::app_alive()) tk::call({"after", "cancel", tick_.name()});
    }
    BoxClicker(const BoxClicker&) = delete;
    BoxClicker& operator=(const BoxClicker&) = delete;

    const std::string& box() const { return box_; }
    std::function<void()> onShown;   // run once, when the box is first on the screen
    int clicks = 0;         // real clicks made on the box's button
    bool rescued = false;   // no click answered it: it was answered directly

private:
    void tick() {
        ++ticks_;
        if (tk::exists(button_) && tk::call({"winfo", "viewable", button_}) == "1") {
            if (!seen_ && onShown) onShown();
            seen_ = true;
            if (ticks_ - lastClick_ >= 10 && real_click(button_)) {
                lastClick_ = ticks_;
                ++clicks;
            }
        }
        // Any box still up after 10 s, this one or one over another window, is let go.
        if (ticks_ > 200 && (tk::exists(box_) || tk::exists(".__tk__messagebox"))) {
            rescued = true;
            tk::call({"set", "::tk::Priv(button)", answer_});
        }
        tk::call({"after", 50, tick_.name()});
    }
    bool seen_ = false;
    int lastClick_ = -10;
    std::string box_;
    std::string button_;
    std::string answer_;
    int ticks_ = 0;
    tk::Command tick_;
};

} // namespace testsupport
