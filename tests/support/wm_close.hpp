// Closing the root window the way a window manager does, for the helper programs that check an
// orderly exit: WM_PROTOCOLS / WM_DELETE_WINDOW sent to the window's frame. GUI thread only.
#pragma once

#include "toolkit/tk/tk.hpp"

#include <X11/Xlib.h>

#include <cstdlib>

namespace testsupport {

inline void close_root_as_a_window_manager_would() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) std::exit(3);
    Window frame = std::strtoul(tk::call({"wm", "frame", "."}).c_str(), nullptr, 0);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = frame;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, frame, False, NoEventMask, &ev);
    XCloseDisplay(dpy);
}

} // namespace testsupport
