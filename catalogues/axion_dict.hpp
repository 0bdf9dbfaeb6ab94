// Descriptors of the main window's four action buttons (Download, Read, Save, Open). They describe
// no stored or exchanged value. The main window builds its buttons without them; one that wants a
// picture on a button can put a Tk image name in `imageWdg`.
#pragma once

#include "toolkit/gui_element_dict.hpp"

#include <vector>

extern std::vector<guiElementDictPtr> axiondict_Dictionaries;  // Download, Read, Save, Open

extern guiElementDictPtr axiondict_BtnDownloadDict;
extern guiElementDictPtr axiondict_BtnReadDict;
extern guiElementDictPtr axiondict_BtnSaveDict;
extern guiElementDictPtr axiondict_BtnOpenTerminalDict;

// Gives every descriptor a new empty text holder, `widthWdg` 10 and `heightWdg` 2. Creates Tk
// variables: GUI thread, after tk::init().
void axiondict_InitModule();

namespace axiondict_detail {
void load();  // builds the records once; later calls do nothing
struct Loader {
    Loader() { load(); }
};
} // namespace axiondict_detail

static axiondict_detail::Loader axiondict_loader_;
