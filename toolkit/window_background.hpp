// One background for every window of the tool: the palette's brenloCommonBg, the white of the
// main window, also behind the popups that are built without a background of their own and
// behind Tk's own dialogs (file dialogs, message boxes), whose widgets the tool does not make.
#pragma once

namespace window_background {

// From now on every toplevel (of class Toplevel, and the classes of Tk's file, folder and message
// dialogs) is made on brenloCommonBg, and so are the themed widgets those dialogs are built of,
// unless a widget is given a background of its own. Called once at start-up, before any window
// but the root exists; a second call changes nothing. GUI thread only.
void use_common();

} // namespace window_background
