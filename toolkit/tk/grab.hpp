// The input grab a popup takes must go back to the window that held it when the popup closes,
// so that a modal window stays modal after a keyboard or an input dialog was used over it.
#pragma once

#include <string>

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

// Creates the popup window `path` (not resizable; a close request runs `closeCommand`), gives it
// the input grab and returns who held the grab before.
SavedGrab open_modal_popup(const std::string& path, const std::string& closeCommand);

// Destroys the popup when it exists and gives the grab back to `previous` (then cleared).
void close_modal_popup(const std::string& path, SavedGrab& previous);

} // namespace tk
