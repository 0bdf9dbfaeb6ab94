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
        [page] { page->ShowCommitted(); },
    });
}
