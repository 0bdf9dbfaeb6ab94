// Input methods only while text is typed.
#pragma once

#include <string>

namespace tk {

// Tk gives every window of a display that uses input methods an X input context of its own,
// made at the window's first event: X round trips for each window, several hundred when a large
// window is first shown. Only a window that takes typed text needs one (it composes accented
// characters from dead keys and compose sequences), and only while it holds the keyboard focus,
// since key events go to the window with the focus.
//
// Switches the input methods of `window`'s display off (`tk useinputmethods`), and on again
// whenever a window taking typed text (an entry, text, spin box or combo box, classic or themed)
// takes the focus, before Tk handles that focus event; off again once that window has lost the
// focus or gone. Windows made later are covered too. GUI thread only; calling it again changes
// nothing more.
void use_input_methods_while_typing(const std::string& window = ".");

} // namespace tk
