// The input grab a popup takes must go back to the window that held it when the popup closes,
// so that a modal window stays modal after a keyboard or an input dialog was used over it.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tk {

class SavedGrab {
public:
    // The window that holds the grab now (none when no window does), and whether globally.
    static SavedGrab current();
    // Gives the grab back; nothing when no window held it or that window is gone.
    void restore() const;
    bool empty() const { return window_.empty(); }
    const std::string& window() const { return window_; }

private:
    std::string window_;
    bool global_ = false;
};

// Takes the input grab for `w`, letting Tk map it first when it refuses a window not yet
// viewable; a window that still cannot take it goes without.
void grab_set(const std::string& w);

// Creates the popup window `path` withdrawn (not resizable; a close request runs `closeCommand`)
// and returns who holds the input grab now. The caller builds its contents, then shows it with
// show_modal_popup, which takes the grab.
SavedGrab open_modal_popup(const std::string& path, const std::string& closeCommand);

// Shows the popup `path` made by open_modal_popup over the window of `owner` (the widget whose
// control opened it; it stays above that window): with its corner at `at`, kept inside the screen,
// or where the window manager puts it. Then it takes the input grab.
void show_modal_popup(const std::string& path, const std::string& owner,
                      std::optional<std::pair<int, int>> at = std::nullopt);

// Destroys the popup when it exists and gives the grab back to `previous` (then cleared).
void close_modal_popup(const std::string& path, SavedGrab& previous);

} // namespace tk
