#include "toolkit/window_background.hpp"

#include "foundation/common_gui.hpp"
#include "toolkit/tk/tk.hpp"

namespace tk {

void use_common_background() {
    // The option database reaches the toplevels Tk's dialog procedures create for themselves.
    for (const char* pattern :
         {"*Toplevel.background", "*TkFDialog.background", "*TkChooseDir.background", "*Dialog.background"})
        call({"option", "add", pattern, brenloCommonBg, "startupFile"});
    // Those dialogs are made of themed labels, buttons and check buttons: the theme's root style
    // gives them their background. The tool's own themed widgets set theirs explicitly.
    call({"ttk::style", "configure", ".", "-background", brenloCommonBg});
}

} // namespace tk
