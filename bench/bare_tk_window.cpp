// The yardstick of the start-up benchmark: an empty Tk root window, made through the same C calls
// the tool starts with, titled by its only argument, living until its window is closed.
#include <tcl.h>
#include <tk.h>

#include <cstdio>

int main(int argc, char** argv) {
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* ip = Tcl_CreateInterp();
    if (Tcl_Init(ip) != TCL_OK || Tk_Init(ip) != TCL_OK) {
        std::fprintf(stderr, "bare_tk_window: %s\n", Tcl_GetStringResult(ip));
        return 1;
    }
    Tcl_Obj* title[] = {Tcl_NewStringObj("wm", -1), Tcl_NewStringObj("title", -1), Tcl_NewStringObj(".", -1),
                        Tcl_NewStringObj(argc > 1 ? argv[1] : "bare Tk", -1)};
    for (Tcl_Obj* o : title) Tcl_IncrRefCount(o);
    Tcl_EvalObjv(ip, 4, title, 0);
    for (Tcl_Obj* o : title) Tcl_DecrRefCount(o);
    Tk_MainLoop();
    Tcl_DeleteInterp(ip);
    return 0;
}
