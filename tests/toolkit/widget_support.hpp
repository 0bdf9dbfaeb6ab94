// A shown top-level window to build fields into, and small readers of what Tk reports.
#pragma once

#include "support/gui_fixture.hpp"

#include <map>
#include <string>

class WidgetTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        top = tk::child_path(".", "page");
        tk::call({"toplevel", top});
        tk::call({"wm", "geometry", top, "900x600+100+50"});
        frame = top + ".f";
        tk::call({"frame", frame});
        tk::call({"grid", frame, "-row", 0, "-column", 0});
        tk::update();
    }

    // `grid info` as option -> value; empty when the widget is not on a grid.
    static std::map<std::string, std::string> grid(const std::string& w) {
        std::map<std::string, std::string> out;
        auto items = tk::eval({"grid", "info", w}).list();
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) out[items[i]] = items[i + 1];
        return out;
    }
    static int column(const std::string& w) { return std::stoi(grid(w).at("-column")); }
    static std::string cget(const std::string& w, const char* opt) { return tk::call({w, "cget", opt}); }
    static std::string lastName(const std::string& path) { return path.substr(path.rfind('.') + 1); }
    // The window that has, or last had, the keyboard focus in the test's window.
    std::string focused() const { return tk::call({"focus", "-lastfor", top}); }

    static void key(const std::string& w, const char* sequence) {
        tk::call({"event", "generate", w, sequence});
        tk::update();
    }

    // The operator replaces the whole text of entry `w` by `utf8` (any character): the entry's own
    // delete and insert, as typing, pasting or an input method make them.
    static void typeOver(const std::string& w, const std::string& utf8) {
        tk::call({w, "delete", 0, "end"});
        tk::call({w, "insert", 0, tk::Obj(Tcl_NewStringObj(utf8.data(), static_cast<int>(utf8.size())))});
    }

    std::string top;
    std::string frame;
};
