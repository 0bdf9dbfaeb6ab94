#include "toolkit/tk/grab.hpp"

#include "toolkit/tk/tk.hpp"

namespace tk {

SavedGrab SavedGrab::current() {
    SavedGrab g;
    g.window_ = call({"grab", "current"});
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

} // namespace tk
