#include "app/staging/axion_staged_page.hpp"

#include "app/staging/axion_staged_config.hpp"
#include "programs/progs_gui.hpp"
#include "toolkit/tk/gui_thread.hpp"

void axion_BindStagedCommitToPage(progs_ProgGui* page) {
    if (!page) {
        axion_SetStagedCommitGui({});
        return;
    }
    axion_SetStagedCommitGui({
        [](const std::function<void()>& fn) { gui::call(fn); },
        // A configuration from the controller or a file may hold programs beyond the page's
        // limits: all 64 are held within them, not only the one shown.
        [page] {
            page->ShowCommitted();
            page->checkAllProgramsValuesWithLimits();
        },
    });
}
