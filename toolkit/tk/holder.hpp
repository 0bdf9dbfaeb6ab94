// A value holder: a Tcl variable bound to the widgets of one field (-textvariable, -variable).
// Every reader gets and sets the field's value through it. Called from a worker thread, get and
// set run on the GUI thread through gui::call, so a worker must not hold a lock while using them.
#pragma once

#include "foundation/sys_text.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace tk {

class Holder {
public:
    enum class Kind { Text, Int };

    // A new holder with a variable of its own, set to `initial` ("0" for the integer kind when
    // no initial text is given).
    static std::shared_ptr<Holder> create(Kind kind = Kind::Text, std::string_view initial = {});

    const std::string& name() const { return name_; }
    Kind kind() const { return kind_; }

    std::string get() const;
    // Whether the content holds a character above 255: get() shows it as '?', so text that is sent
    // to the controller or written to a file must be refused instead.
    bool beyond_latin1() const;
    // The content as typed, in UTF-8 with every character kept: for showing it back to the
    // operator (dialogs::showerror_utf8), never for storing it.
    std::string get_utf8() const;
    void set(std::string_view text);
    void set(const char* text) { set(std::string_view(text)); }
    void set(const std::string& text) { set(std::string_view(text)); }
    // A system text (a path, a message naming one): shown as the file system names it.
    void set(const axion::SysText& text);
    // The content as a system text; throws TclError when it holds a character the system's
    // encoding cannot carry.
    axion::SysText get_sys() const;
    void set(long long v);
    void set(int v) { set(static_cast<long long>(v)); }
    // The content as a whole number; throws TclError when it is not one (as an integer
    // variable's read does).
    long long get_int() const;

    // The variable goes with its holder (widgets still bound to it keep what they show).
    ~Holder();

    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    Holder(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
    Kind kind_;
    std::string name_;
};

using HolderPtr = std::shared_ptr<Holder>;

} // namespace tk
