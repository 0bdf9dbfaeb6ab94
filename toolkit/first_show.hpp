// What starting Tk and showing a large window cost the first time, and ways around it that
// change nothing an operator sees or can do.
#pragma once

#include <string>
#include <vector>

namespace tk {

// Input contexts only where text is typed, made when first needed. Tk gives every window of a
// display that uses input methods an X input context of its own, made at the window's first
// event: X round trips for each window, several hundred when a large window is first shown, and
// about a millisecond for each window that takes typed text. Only windows that take typed text
// need one (it composes accented characters from dead keys and compose sequences), and only from
// the moment they have the keyboard focus: key events reach the window that has the focus, and
// a window without a context reads its keys plainly, as a button reads its space key.
//
// Marks every window from `root` down that has no context yet as needing none, except that
// windows taking typed text (entries, texts, spin boxes, combo boxes) get theirs when they first
// take the focus, before Tk handles that focus event. Top-level windows and windows made later
// get theirs as before. Returns how many windows were marked as needing none. GUI thread only.
int skip_input_contexts(const std::string& root = ".");

// Whether Tk will give `window` an input context (at its first event, or at its first focus for
// a typed-into window skip_input_contexts marked), and whether it has one now.
bool takes_input_context(const std::string& window);
bool has_input_context(const std::string& window);

// How many of Tk's repeated openings of a display's input method were left out (one for each
// display opened with an input method), and whether the main window's display has one.
int repeated_input_method_opens_skipped();
bool has_input_method();

// Tk opens a font when a widget first uses it and closes it when the last widget lets go. A
// widget is made with its class's default font (TkDefaultFont for buttons and labels, TkTextFont
// for entries) before its own -font replaces it, so a page whose widgets all name their font
// opens and closes the default fonts once per widget, an X round trip each. Keeps `fonts` open
// until the main window goes. GUI thread only; calling it again adds only fonts not yet kept.
void keep_fonts_open(const std::vector<std::string>& fonts = {"TkDefaultFont", "TkTextFont"});

// The fonts keep_fonts_open keeps open now.
std::vector<std::string> fonts_kept_open();

} // namespace tk
