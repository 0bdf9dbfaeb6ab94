// The Tk bridge: one Tcl interpreter with Tk, created on the GUI thread and kept for the process.
//
// Every call into Tcl is an argument vector of Tcl objects (Tcl_EvalObjv); no text from the
// operator, the controller or a file is ever spliced into a script.
//
// Text has two kinds here, each with one road to and from Tcl's UTF-8:
// - controller texts (program and settings fields, identity, and the fixed texts of the tool):
//   plain std::string / const char*, one Latin-1 byte per character, NUL kept; a character
//   beyond Latin-1 has no byte there and comes back as '?' (fields refuse it before that);
// - system texts (file paths, and messages that name a file or quote the system):
//   axion::SysText (foundation/sys_text.hpp) or std::filesystem::path, the bytes as the file system has them, converted with Tcl's system
//   encoding (UTF-8), as Tcl's own file commands do. No std::string becomes one by itself.
// Only the GUI thread touches Tcl: workers go through gui::post / gui::call (gui_thread.hpp).
#pragma once

#include "foundation/sys_text.hpp"

#include <tcl.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tk {

// A failure reported by Tcl: the message is the interpreter's result, as a system text (UTF-8),
// since it may name a file.
struct TclError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Tcl touched from a thread other than the GUI thread: a fault in the caller, never retried.
struct WrongThread : std::logic_error {
    using std::logic_error::logic_error;
};

// The controller texts' road: Latin-1 bytes <-> Tcl's UTF-8 (NUL travels as C0 80, characters
// above 255 come back as '?'). Never for a path: see axion::SysText.
std::string latin1_to_utf8(std::string_view latin1);
std::string utf8_to_latin1(std::string_view utf8);
// Whether Tcl's UTF-8 text holds a character above 255, which utf8_to_latin1 would turn into '?'.
bool beyond_latin1(std::string_view utf8);
// The Latin-1 bytes of the characters of `utf8` up to 255; the characters above are left out.
std::string latin1_part(std::string_view utf8);

// The system texts' road: bytes <-> Tcl's UTF-8 through Tcl's system encoding (GUI thread).
// sys_to_utf8 never fails (bytes the encoding does not know arrive as characters of their own);
// utf8_to_sys throws TclError for a character the system encoding cannot carry, rather than
// making another name of it.
std::string sys_to_utf8(const axion::SysText& text);
axion::SysText utf8_to_sys(std::string_view utf8);

// Creates the interpreter with Tk on the calling thread, which becomes the GUI thread. A second
// call does nothing. In the C locale (which says nothing of file names) Tcl's system encoding is
// set to UTF-8, the file names' encoding on Linux; any other locale's encoding is kept. Throws TclError when Tk cannot start (no display). From then on every Tcl
// call, command or Tcl object made on another thread throws WrongThread, worker failures show
// a box while the bridge is open, and stopping a worker on the GUI thread keeps events running.
void init();
// Deletes the interpreter (GUI thread, after gui::shutdown); commands and holders going later
// leave it alone.
void teardown();
bool initialized();
// True while the main window exists (false before init and once it has been destroyed).
bool app_alive();
Tcl_Interp* interp();
bool on_gui_thread();
Tcl_ThreadId gui_thread_id();   // null until init()

// One owned reference to a Tcl object. Made, copied and dropped on the GUI thread only (a
// reference count is not thread-safe): dropping one on another thread aborts.
class Obj {
public:
    Obj() = default;
    explicit Obj(Tcl_Obj* o);
    Obj(const Obj& o);
    Obj(Obj&& o) noexcept;
    Obj& operator=(Obj o) noexcept;
    ~Obj();
    Tcl_Obj* get() const { return o_; }
    explicit operator bool() const { return o_ != nullptr; }
    std::string str() const;                 // Latin-1 text of the object (a controller text)
    axion::SysText sys() const;              // the object as a system text (a path); throws TclError
    std::vector<std::string> list() const;   // the object read as a Tcl list
    long long as_int() const;                // throws TclError
    double as_double() const;                // throws TclError

private:
    Tcl_Obj* o_ = nullptr;
};

// One argument of a call: a text, a number, a list of texts or a ready object. A plain string is
// a controller text (Latin-1); an axion::SysText or a std::filesystem::path takes the system road.
class Arg {
public:
    Arg(const char* s);
    Arg(const std::string& s);
    Arg(std::string_view s);
    Arg(const axion::SysText& s);
    Arg(const std::filesystem::path& p);
    Arg(int v);
    Arg(long v);
    Arg(long long v);
    Arg(unsigned v);
    Arg(double v);
    Arg(const std::vector<std::string>& list);
    Arg(const Obj& o);
    Tcl_Obj* get() const { return o_.get(); }

private:
    Obj o_;
};

using Args = std::vector<Arg>;

// Runs one command given as its words; returns the result, throws TclError on failure.
Obj eval(const Args& words);
// The same, returning the result's text (a controller text).
std::string call(const Args& words);
// The same, returning the result as a system text (a path): throws TclError when it holds a
// character the system encoding cannot carry.
axion::SysText call_sys(const Args& words);
// Runs a fixed script of this program's own (never text from outside).
void eval_script(const char* script);

// A C++ callback visible to Tcl as a command. Each call catches every exception at its boundary,
// hands it to the exception reporter and returns an empty result, so the event loop keeps running.
using CommandFn = std::function<std::string(const std::vector<std::string>& words)>;
using VoidCommandFn = std::function<void(const std::vector<std::string>& words)>;

// Owns one command; deleting the handle deletes the command. On another thread (a worker, maybe
// holding a lock) the deletion is posted to the GUI thread; the command does nothing from then on.
class Command {
public:
    Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    Command(Command&& o) noexcept;
    Command& operator=(Command&& o) noexcept;
    ~Command();
    const std::string& name() const { return name_; }
    void reset();

private:
    friend Command make_command(CommandFn fn, std::string_view hint);
    std::string name_;
    // Shared with the command: once the handle lets go, a call still on its way does nothing.
    std::shared_ptr<std::atomic<bool>> armed_;
};

// Creates a uniquely named command ("::axion::cb::<hint><n>"); `words` holds the arguments the
// command was called with, without the command name.
Command make_command(CommandFn fn, std::string_view hint = "cb");
Command make_void_command(VoidCommandFn fn, std::string_view hint = "cb");

// Where exceptions caught at a command boundary or in posted work go. The default (also when
// an empty reporter is set) writes one line to standard error; tests install their own.
using ExceptionReporter = std::function<void(const std::string& where, const std::string& what)>;
void set_exception_reporter(ExceptionReporter r);
void report_exception(const std::string& where, const std::string& what);

// A new window path below `parent` ("." for the root) with a unique last component.
std::string child_path(const std::string& parent, std::string_view hint = "w");

// Small conveniences over call().
void set_var(const std::string& name, std::string_view value);
std::string get_var(const std::string& name);
// Whether the variable's text holds a character above 255 (one that no Latin-1 byte can carry).
bool var_beyond_latin1(const std::string& name);
// The variable's text as Tcl holds it (UTF-8, every character kept); empty when it does not exist.
std::string var_utf8(const std::string& name);
bool exists(const std::string& window);   // winfo exists
void update();                            // runs every pending event and idle task

} // namespace tk
