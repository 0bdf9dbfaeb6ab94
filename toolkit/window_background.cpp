#include "toolkit/window_background.hpp"

#include "foundation/common_gui.hpp"
#include "toolkit/tk/tk.hpp"

namespace window_background {

void use_common() {
    // The option database reaches the toplevels Tk's dialog procedures create for themselves.
    for (const char* pattern :
         {"*Toplevel.background", "*TkFDialog.background", "*TkChooseDir.background", "*Dialog.background"})
        tk::call({"option", "add", pattern, brenloCommonBg, "startupFile"});
    // Those dialogs are made of themed labels, buttons and check buttons: the theme's root style
    // gives them their background. The tool's own themed widgets set theirs explicitly.
    tk::call({"ttk::style", "configure", ".", "-background", brenloCommonBg});
}

} // namespace window_background
