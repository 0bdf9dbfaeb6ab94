// Commits of staged configurations and the program page: the GUI half of the staged
// configuration, in a library of its own so that capture, checks and the stores' commit run
// without Tk.
#pragma once

class progs_ProgGui;

// From now on a commit runs on the GUI thread (a worker's commit waits there) and ends with
// page->ShowCommitted() and every stored program held within the page's limits
// (checkAllProgramsValuesWithLimits). Null unbinds: commits then run on the caller's thread and refresh nothing.
// Call it on the GUI thread once the page is built, and with null before the page goes.
void axion_BindStagedCommitToPage(progs_ProgGui* page);
