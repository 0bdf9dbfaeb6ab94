/*
 * Keeps the Tk input grab with a modal popup's lifetime: open_modal_popup creates the popup
 * withdrawn and records who holds the grab, show_modal_popup makes it transient to its owner's
 * top-level window, places it and takes the grab, and close_modal_popup destroys it and hands the
 * grab back to the recorded holder.
 */
#include "toolkit/tk/grab.hpp"

#include "toolkit/tk/screen_place.hpp"
#include "toolkit/tk/tk.hpp"

namespace tk {

SavedGrab SavedGrab::current() {
    SavedGrab g;
    g.window_ = call({"grab", "current"});
    // Status is asked only when some window holds the grab; with none, the grab counts as local.
    g.global_ = !g.window_.empty() && call({"grab", "status", g.window_}) == "global";
    return g;
}

void SavedGrab::restore() const {
    if (window_.empty() || !exists(window_)) return;
    try {
        if (global_)
            call({"grab", "set", "-global", window_});
        else
            call({"grab", "set", window_});
    } catch (const TclError&) {
        // The window is not viewable any more: nothing to hand back to.
    }
}

void grab_set(const std::string& w) {
    try {
        call({"grab", "set", w});
    } catch (const TclError&) {
        // A window not yet viewable refuses the grab; idle tasks let Tk map it before the one
        // retry.
        call({"update", "idletasks"});
        try {
            call({"grab", "set", w});
        } catch (const TclError&) {
        }
    }
}

SavedGrab open_modal_popup(const std::string& path, const std::string& closeCommand) {
    call({"toplevel", path});
    // Withdrawn until it is placed: it is never seen where it does not belong.
    call({"wm", "withdraw", path});
    call({"wm", "resizable", path, 0, 0});
    call({"wm", "protocol", path, "WM_DELETE_WINDOW", closeCommand});
    // Read before show_modal_popup takes the grab, so it names the holder from before the popup.
    return SavedGrab::current();
}

void show_modal_popup(const std::string& path, const std::string& owner, std::optional<std::pair<int, int>> at) {
    // An empty or destroyed owner puts the popup over the root window.
    const std::string over = !owner.empty() && exists(owner) ? call({"winfo", "toplevel", owner}) : std::string(".");
    if (over != path) call({"wm", "transient", path, over});
    if (at)
        place_on_screen(path, at->first, at->second, std::nullopt, over);
    else
        show_on_screen(path, over);
    grab_set(path);
}

void close_modal_popup(const std::string& path, SavedGrab& previous) {
    if (!path.empty() && exists(path)) call({"destroy", path});
    // Clearing the caller's copy first means a second close with the same SavedGrab restores
    // nothing.
    SavedGrab prev = previous;
    previous = {};
    prev.restore();
}

} // namespace tk
