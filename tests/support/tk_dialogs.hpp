// The real dialog service (dialogs::TkService) with Tk's file dialogs and message box replaced by
// Tcl procedures that answer from a queue and record what they were shown. A file name then
// reaches the tool as Tk's own dialog hands it over (a Tcl string), and a box's text is read as
// Tk was given it: the whole road of a name between Tcl and the file system is exercised.
#pragma once

#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/tk.hpp"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class TkDialogs {
public:
    TkDialogs() {
        tk::eval_script(R"tcl(
            namespace eval ::axion_test { variable answers {}; variable boxes {} }
            foreach cmd {tk_getSaveFile tk_getOpenFile} {
                if {[info commands ::axion_test::real_$cmd] eq "" && [info commands ::$cmd] ne ""} {
                    rename ::$cmd ::axion_test::real_$cmd
                }
                proc ::$cmd {args} {
                    set a [lindex $::axion_test::answers 0]
                    set ::axion_test::answers [lrange $::axion_test::answers 1 end]
                    return $a
                }
            }
            if {[info commands ::axion_test::real_tk_messageBox] eq "" && [info commands ::tk_messageBox] ne ""} {
                rename ::tk_messageBox ::axion_test::real_tk_messageBox
            }
            proc ::tk_messageBox {args} {
                lappend ::axion_test::boxes [dict get $args -message]
                return ok
            }
        )tcl");
        dialogs::set_service(std::make_shared<dialogs::TkService>());
    }
    ~TkDialogs() {
        try {
            // Back to Tk's own: the next use loads them again.
            tk::eval_script(R"tcl(
                foreach cmd {tk_getSaveFile tk_getOpenFile tk_messageBox} {
                    rename ::$cmd {}
                    if {[info commands ::axion_test::real_$cmd] ne ""} { rename ::axion_test::real_$cmd ::$cmd }
                }
                namespace delete ::axion_test
            )tcl");
        } catch (const std::exception&) {
        }
    }
    TkDialogs(const TkDialogs&) = delete;
    TkDialogs& operator=(const TkDialogs&) = delete;

    // The next file dialog answers `path` (its bytes as the file system has them).
    void answer(const std::filesystem::path& path) { tk::call({"lappend", "::axion_test::answers", path}); }
    // The next file dialog answers `utf8` as Tk holds it.
    void answerUtf8(const std::string& utf8) {
        tk::call({"lappend", "::axion_test::answers", tk::Obj(Tcl_NewStringObj(utf8.data(), static_cast<int>(utf8.size())))});
    }
    // The texts of the boxes shown so far, as Tk was given them (UTF-8).
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        tk::Obj list = tk::eval({"set", "::axion_test::boxes"});
        int n = 0;
        Tcl_Obj** items = nullptr;
        Tcl_ListObjGetElements(nullptr, list.get(), &n, &items);
        for (int i = 0; i < n; ++i) {
            int len = 0;
            const char* s = Tcl_GetStringFromObj(items[i], &len);
            out.emplace_back(s, static_cast<std::size_t>(len));
        }
        return out;
    }
    void clearBoxes() { tk::call({"set", "::axion_test::boxes", ""}); }
};

} // namespace testsupport
