#include "toolkit/tk/input_methods.hpp"

#include "toolkit/tk/tk.hpp"

#include <tk.h>

#include <exception>
#include <string_view>

namespace tk {

namespace {

// The classes whose windows take typed text, the classic and the themed ones.
bool typedInto(Tk_Window w) {
    const char* cls = Tk_Class(w);
    if (!cls) return false;
    for (std::string_view c : {"Entry", "Text", "Spinbox", "TEntry", "TCombobox", "TSpinbox"})
        if (cls == c) return true;
    return false;
}

// The window taking typed text that holds the focus and switched the input methods on.
Tk_Window g_typing = nullptr;

constexpr unsigned long kWatched = FocusChangeMask | StructureNotifyMask;

void switchInputMethods(const char* displayOf, bool on) {
    if (!displayOf) return;
    try {
        call({"tk", "useinputmethods", "-displayof", displayOf, on ? 1 : 0});
    } catch (const std::exception&) {
        // The window went meanwhile: nothing is typed into it any more.
    }
}

// After Tk has handled the event: the focus has left the window, or the window is going.
void switchOffWhenLeft(ClientData data, XEvent* e) {
    if (e->type != FocusOut && e->type != DestroyNotify) return;
    auto w = static_cast<Tk_Window>(data);
    Tk_DeleteEventHandler(w, kWatched, switchOffWhenLeft, data);
    if (g_typing != w) return;
    g_typing = nullptr;
    try {
        const char* displayOf = Tk_PathName(w);
        if (e->type == DestroyNotify) {
            // A window being destroyed may no longer be found by its name: its main window
            // names the display while it lives.
            Tk_Window main = Tk_MainWindow(interp());
            displayOf = main && main != w ? Tk_PathName(main) : nullptr;
        }
        switchInputMethods(displayOf, false);
    } catch (const std::exception&) {
        // The interpreter is going (the bridge has closed): so is every window.
    }
}

void switchOnFor(Tk_Window w) {
    // Tk updates the mask of a handler it has already for this window, procedure and data.
    Tk_CreateEventHandler(w, kWatched, switchOffWhenLeft, w);
    g_typing = w;
    switchInputMethods(Tk_PathName(w), true);
}

// Before Tk's own handling of each event: a window taking typed text that takes the focus gets
// the input methods switched on first, so that Tk makes its input context in this same event and
// gives it the focus, and the first dead key typed is composed.
int switchOnAtFocus(ClientData, XEvent* e) {
    if (e->type != FocusIn) return 0;
    Tk_Window w = Tk_IdToWindow(e->xany.display, e->xany.window);
    // Tk's own wrappers of top-level windows have no path name.
    if (!w || !Tk_PathName(w) || !typedInto(w)) return 0;
    switchOnFor(w);
    return 0;
}

} // namespace

void use_input_methods_while_typing(const std::string& window) {
    // Watched from now on, once: Tk's handlers belong to the thread and outlive a main window.
    Tk_DeleteGenericHandler(switchOnAtFocus, nullptr);
    Tk_CreateGenericHandler(switchOnAtFocus, nullptr);
    const std::string focus = call({"focus", "-displayof", window});
    Tk_Window main = Tk_MainWindow(interp());
    Tk_Window w = main && !focus.empty() ? Tk_NameToWindow(interp(), focus.c_str(), main) : nullptr;
    if (w && typedInto(w)) {
        switchOnFor(w);
        return;
    }
    if (!w) Tcl_ResetResult(interp());
    call({"tk", "useinputmethods", "-displayof", window, 0});
}

} // namespace tk
