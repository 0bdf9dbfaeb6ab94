// Fonts kept open for the life of the main window.
#pragma once

#include <string>
#include <vector>

namespace tk {

// Tk opens a font when a widget first uses it and closes it when the last widget lets go. A
// widget is made with its class's default font (TkDefaultFont for buttons and labels, TkTextFont
// for entries) before its own -font replaces it, so a page whose widgets all name their font
// opens and closes the default fonts once per widget, an X round trip each. Keeps `fonts` open
// until the main window goes. GUI thread only; calling it again adds only fonts not yet kept.
void keep_fonts_open(const std::vector<std::string>& fonts = {"TkDefaultFont", "TkTextFont"});

} // namespace tk
