// Closing a top-level window the way a window manager does: WM_PROTOCOLS / WM_DELETE_WINDOW sent
// to it. From outside the program (a window found on the display) or, for the helper programs that
// check an orderly exit, to the program's own root window's frame (GUI thread only).
#pragma once

#include "toolkit/tk/tk.hpp"

#include <X11/Xlib.h>

#include <cstdlib>

namespace testsupport {

// Asks `window` on `dpy` to close, as a window manager does when the operator closes it.
inline void send_wm_delete(Display* dpy, Window window) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, window, False, NoEventMask, &ev);
    XFlush(dpy);
}

inline void close_root_as_a_window_manager_would() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) std::exit(3);
    Window frame = std::strtoul(tk::call({"wm", "frame", "."}).c_str(), nullptr, 0);
    send_wm_delete(dpy, frame);
    XCloseDisplay(dpy);
}

} // namespace testsupport
