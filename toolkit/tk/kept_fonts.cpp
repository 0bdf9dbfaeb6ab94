/*
 * Holds Tk fonts open by name, so that a widget made with a default font does not make Tk open and
 * close that font each time. keep_fonts_open allocates each named font once against the current
 * main window and records it in g_kept. A structure-notify handler on that window frees every kept
 * font and clears the record when the window is destroyed.
 */
#include "toolkit/tk/kept_fonts.hpp"
#include "toolkit/tk/test_hooks.hpp"

#include "toolkit/tk/tk.hpp"

#include <tk.h>

#include <algorithm>

namespace tk {

namespace {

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
        // A name Tk cannot resolve is skipped and its error result is cleared. It is tried again
        // on a later call.
        if (!f) {
            Tcl_ResetResult(ip);
            continue;
        }
        g_kept.push_back({name, f});
    }
}

// For tests alone: declared in test_hooks.hpp.
namespace detail {

std::vector<std::string> fonts_kept_open_for_tests() {
    std::vector<std::string> out;
    for (const auto& k : g_kept) out.push_back(k.name);
    return out;
}

} // namespace detail

} // namespace tk
