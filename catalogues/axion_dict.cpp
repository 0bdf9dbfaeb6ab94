/*
 * Builds the four button descriptors in Download, Read, Save, Open order, once per program run.
 * Each is stored both in its named global and in axiondict_Dictionaries. No Tk state is touched
 * here; axiondict_InitModule adds holders and sizes afterwards.
 */
#include "catalogues/axion_dict.hpp"

#include <utility>

std::vector<guiElementDictPtr> axiondict_Dictionaries;

guiElementDictPtr axiondict_BtnDownloadDict;
guiElementDictPtr axiondict_BtnReadDict;
guiElementDictPtr axiondict_BtnSaveDict;
guiElementDictPtr axiondict_BtnOpenTerminalDict;

namespace {
bool g_loaded = false;
}

void axiondict_detail::load() {
    if (g_loaded) return;
    g_loaded = true;
    const std::pair<guiElementDictPtr*, const char*> buttons[] = {
        {&axiondict_BtnDownloadDict, "Download"},
        {&axiondict_BtnReadDict, "Read"},
        {&axiondict_BtnSaveDict, "Save"},
        {&axiondict_BtnOpenTerminalDict, "Open"},
    };
    // Cleared so the list holds exactly these four records.
    axiondict_Dictionaries.clear();
    for (const auto& [var, caption] : buttons) {
        auto d = std::make_shared<guiElementDict>();
        d->wdgType = "Button";
        d->withLabel = false;
        d->txtWdg = caption;
        *var = d;
        axiondict_Dictionaries.push_back(d);
    }
}
