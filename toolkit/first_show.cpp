#include "toolkit/first_show.hpp"

#include "toolkit/tk/tk.hpp"

#include <dlfcn.h>

// Tk's own window record: the flag and the generation below are not in its public interface.
#include <tkInt.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string_view>
#include <utility>

namespace {
std::atomic<int> g_repeatedOpensSkipped{0};
}

// Tk opens the display's input method when it opens the display, then registers to be told when
// an input method becomes available, so that it can open one later if there was none. Xlib's
// registration opens an input method to see whether one is there, closes it, and tells Tk at
// once, and Tk opens a second one in place of its first: with the local input method that is the
// compose table read and parsed three times instead of once (about 20 ms of every start). When
// Tk already has its input method, the registration changes nothing but that, and is left out;
// without one it goes to Xlib as before. Tk's registration hands its display record as the
// callback's data, which starts with the display: only such a registration is looked at.
extern "C" Bool XRegisterIMInstantiateCallback(Display* display, struct _XrmHashBucketRec* rdb, char* resName,
                                               char* resClass, XIDProc callback, XPointer clientData) {
    using Fn = Bool (*)(Display*, struct _XrmHashBucketRec*, char*, char*, XIDProc, XPointer);
    static const Fn xlib = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "XRegisterIMInstantiateCallback"));
    const auto* tkDisplay = reinterpret_cast<const TkDisplay*>(clientData);
    if (tkDisplay && tkDisplay->display == display && tkDisplay->inputMethod) {
        ++g_repeatedOpensSkipped;
        return True;
    }
    if (!xlib) return False;
    return xlib(display, rdb, resName, resClass, callback, clientData);
}

namespace tk {

namespace {

// The classes whose windows take typed text, the classic and the themed ones.
bool typedInto(std::string_view cls) {
    for (std::string_view c : {"Entry", "Text", "Spinbox", "TEntry", "TCombobox", "TSpinbox"})
        if (cls == c) return true;
    return false;
}

TkWindow* windowOf(const std::string& path) {
    Tcl_Interp* ip = interp();
    Tk_Window main = Tk_MainWindow(ip);
    if (!main) return nullptr;
    Tk_Window w = Tk_NameToWindow(ip, path.c_str(), main);
    if (!w) Tcl_ResetResult(ip);
    return reinterpret_cast<TkWindow*>(w);
}

// Typed-into windows whose context waits for their first focus, by path name. A name left by a
// window destroyed before its first focus does no harm: a later window of that name gets its
// context at its first focus too.
std::set<std::string> g_waitingForFocus;

// Before Tk's own handling of an event: a typed-into window taking the focus for the first time
// is unmarked, so that Tk makes its context now, in this same event, and gives it the focus.
int makeContextAtFirstFocus(ClientData, XEvent* e) {
    if (e->type != FocusIn || g_waitingForFocus.empty()) return 0;
    Tk_Window tkw = Tk_IdToWindow(e->xany.display, e->xany.window);
    // Tk's own wrappers of top-level windows have no path name.
    const char* name = tkw ? Tk_PathName(tkw) : nullptr;
    if (!name) return 0;
    try {
        auto it = g_waitingForFocus.find(name);
        if (it == g_waitingForFocus.end()) return 0;
        g_waitingForFocus.erase(it);
    } catch (const std::exception&) {
        return 0;
    }
    TkWindow* w = reinterpret_cast<TkWindow*>(tkw);
    if (!w->inputContext) w->flags &= ~TK_CHECKED_IC;
    return 0;
}

int mark(const std::string& path) {
    TkWindow* w = windowOf(path);
    if (!w) return 0;
    int n = 0;
    const char* cls = Tk_Class(reinterpret_cast<Tk_Window>(w));
    if (!(w->flags & (TK_TOP_HIERARCHY | TK_CHECKED_IC)) && !w->inputContext) {
        // Tk makes a window's context at its first event unless TK_CHECKED_IC says it has
        // looked already, and looks again when the display's input method has been reopened
        // since (a newer generation): the window is marked as looked at in this generation.
        w->flags |= TK_CHECKED_IC;
        w->ximGeneration = w->dispPtr->ximGeneration;
        if (typedInto(cls ? cls : "")) {
            g_waitingForFocus.insert(path);
        } else {
            ++n;
        }
    }
    for (const auto& child : eval({"winfo", "children", path}).list()) n += mark(child);
    return n;
}

struct KeptFont {
    std::string name;
    Tk_Font font;
};
std::vector<KeptFont> g_kept;
Tk_Window g_keptFor = nullptr;

void releaseFonts(ClientData, XEvent* e) {
    if (e->type != DestroyNotify) return;
    for (const auto& k : g_kept) Tk_FreeFont(k.font);
    g_kept.clear();
    g_keptFor = nullptr;
}

} // namespace

void keep_fonts_open(const std::vector<std::string>& fonts) {
    Tcl_Interp* ip = interp();
    Tk_Window main = Tk_MainWindow(ip);
    if (!main) return;
    if (g_keptFor != main) {
        // A new main window (tests start several): the old one's fonts went with it.
        g_kept.clear();
        g_keptFor = main;
        Tk_CreateEventHandler(main, StructureNotifyMask, releaseFonts, nullptr);
    }
    for (const auto& name : fonts) {
        if (std::any_of(g_kept.begin(), g_kept.end(), [&](const KeptFont& k) { return k.name == name; })) continue;
        Tcl_Obj* o = Tcl_NewStringObj(name.c_str(), -1);
        Tcl_IncrRefCount(o);
        Tk_Font f = Tk_AllocFontFromObj(ip, main, o);
        Tcl_DecrRefCount(o);
        if (!f) {
            Tcl_ResetResult(ip);
            continue;
        }
        g_kept.push_back({name, f});
    }
}

std::vector<std::string> fonts_kept_open() {
    std::vector<std::string> out;
    for (const auto& k : g_kept) out.push_back(k.name);
    return out;
}

int skip_input_contexts(const std::string& root) {
    const int n = mark(root);
    // Watched from now on, once: Tk's handlers belong to the thread and outlive a main window.
    Tk_DeleteGenericHandler(makeContextAtFirstFocus, nullptr);
    Tk_CreateGenericHandler(makeContextAtFirstFocus, nullptr);
    return n;
}

bool takes_input_context(const std::string& window) {
    TkWindow* w = windowOf(window);
    if (!w) return false;
    if (g_waitingForFocus.count(window)) return true;
    return !(w->flags & TK_CHECKED_IC) || w->ximGeneration != w->dispPtr->ximGeneration || w->inputContext;
}

int repeated_input_method_opens_skipped() { return g_repeatedOpensSkipped.load(); }

bool has_input_method() {
    Tk_Window main = Tk_MainWindow(interp());
    return main && reinterpret_cast<TkWindow*>(main)->dispPtr->inputMethod;
}

bool has_input_context(const std::string& window) {
    TkWindow* w = windowOf(window);
    return w && w->inputContext;
}

} // namespace tk
