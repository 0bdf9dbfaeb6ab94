#include "toolkit/tk/holder.hpp"

#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/tk.hpp"

#include <atomic>
#include <cmath>

namespace tk {

namespace {
std::atomic<unsigned long> g_holders{0};
}

std::shared_ptr<Holder> Holder::create(Kind kind, std::string_view initial) {
    std::string name = "::axion::var::h" + std::to_string(++g_holders);
    std::string init(initial);
    if (kind == Kind::Int && init.empty()) init = "0";
    return gui::call([&]() {
        static bool ns_made = false;
        if (!ns_made) {
            eval_script("namespace eval ::axion::var {}");
            ns_made = true;
        }
        set_var(name, init);
        return std::shared_ptr<Holder>(new Holder(kind, name));
    });
}

Holder::~Holder() {
    if (!initialized()) return;
    auto unset = [name = name_] { Tcl_UnsetVar2(interp(), name.c_str(), nullptr, TCL_GLOBAL_ONLY); };
    try {
        if (on_gui_thread())
            unset();
        else
            gui::post(unset);   // nobody needs to wait for it, so no lock rule applies
    } catch (const std::exception&) {
        // The bridge has closed: the variable goes with the interpreter.
    }
}

std::string Holder::get() const {
    return gui::call([this]() {
        // A widget may have unset the variable; it then reads as empty.
        if (call({"info", "exists", name_}) != "1") return std::string();
        return get_var(name_);
    });
}

bool Holder::beyond_latin1() const {
    return gui::call([this]() { return var_beyond_latin1(name_); });
}

std::string Holder::get_utf8() const {
    return gui::call([this]() { return var_utf8(name_); });
}

void Holder::set(std::string_view text) {
    gui::call([this, t = std::string(text)]() { set_var(name_, t); });
}

void Holder::set(const axion::SysText& text) {
    gui::call([this, &text]() { call({"set", name_, text}); });
}

axion::SysText Holder::get_sys() const {
    return gui::call([this]() {
        if (call({"info", "exists", name_}) != "1") return axion::SysText();
        return eval({"set", name_}).sys();
    });
}

void Holder::set(long long v) {
    gui::call([this, v]() { call({"set", name_, v}); });
}

long long Holder::get_int() const {
    return gui::call([this]() {
        Obj o = eval({"set", name_});
        Tcl_Obj* raw = o.get();
        Tcl_WideInt w = 0;
        if (Tcl_GetWideIntFromObj(interp(), raw, &w) != TCL_OK) {
            // An integer variable also reads a whole-valued decimal ("3.0") as its integer, within
            // the whole numbers a double holds exactly, as the number fields do: "1e300" is no
            // integer any variable can give.
            double d = 0;
            if (Tcl_GetDoubleFromObj(nullptr, raw, &d) == TCL_OK && std::isfinite(d) && d == std::trunc(d) &&
                std::fabs(d) < 9.0e15)
                return static_cast<long long>(d);
            throw TclError("expected integer but got \"" + o.str() + "\"");
        }
        return static_cast<long long>(w);
    });
}

} // namespace tk
