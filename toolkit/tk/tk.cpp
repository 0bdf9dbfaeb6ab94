#include "toolkit/tk/tk.hpp"

#include "foundation/worker.hpp"
#include "toolkit/tk/colour_cache.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/gui_thread.hpp"

#include <tk.h>

#include <atomic>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace tk {

namespace {

// Written once on the GUI thread (and cleared by teardown); read by any thread to tell whether
// it is the GUI thread.
std::atomic<Tcl_Interp*> g_interp{nullptr};
std::atomic<std::thread::id> g_gui_thread{};
std::atomic<Tcl_ThreadId> g_gui_tid{nullptr};
std::atomic<unsigned long> g_counter{0};

std::mutex g_reporter_mutex;
ExceptionReporter g_reporter;

// Every way into Tcl passes here first.
void require_gui_thread(const char* what) {
    if (g_interp.load() && std::this_thread::get_id() != g_gui_thread.load())
        throw WrongThread(std::string("Tcl used off the GUI thread: ") + what);
}

Tcl_Obj* new_text(std::string_view latin1) {
    require_gui_thread("object");
    std::string u = latin1_to_utf8(latin1);
    return Tcl_NewStringObj(u.data(), static_cast<int>(u.size()));
}

Tcl_Obj* new_sys_text(const axion::SysText& text) {
    require_gui_thread("object");
    std::string u = sys_to_utf8(text);
    return Tcl_NewStringObj(u.data(), static_cast<int>(u.size()));
}

std::string obj_text(Tcl_Obj* o) {
    int len = 0;
    const char* s = Tcl_GetStringFromObj(o, &len);
    return utf8_to_latin1(std::string_view(s, static_cast<std::size_t>(len)));
}

// Tcl's UTF-8 in the system encoding; `strict`: fail on a character the encoding cannot carry
// instead of putting the encoding's fallback character in its place.
std::optional<std::string> to_system(std::string_view utf8, bool strict) {
    Tcl_Encoding enc = Tcl_GetEncoding(nullptr, nullptr);   // the system encoding
    std::string out;
    out.resize(utf8.size() * 2 + 16);
    int srcRead = 0, dstWrote = 0;
    Tcl_EncodingState state = nullptr;
    const int flags = TCL_ENCODING_START | TCL_ENCODING_END | (strict ? TCL_ENCODING_STOPONERROR : 0);
    int rc = TCL_OK;
    for (;;) {
        rc = Tcl_UtfToExternal(nullptr, enc, utf8.data(), static_cast<int>(utf8.size()), flags, &state, out.data(),
                               static_cast<int>(out.size()), &srcRead, &dstWrote, nullptr);
        if (rc != TCL_CONVERT_NOSPACE) break;
        out.resize(out.size() * 2);
        state = nullptr;
    }
    Tcl_FreeEncoding(enc);
    if (rc != TCL_OK) return std::nullopt;
    out.resize(static_cast<std::size_t>(dstWrote));
    return out;
}

// A failure's message is a system text: it may name a file.
[[noreturn]] void throw_result() {
    const char* r = Tcl_GetStringResult(g_interp.load());
    throw TclError(to_system(r, false).value_or(r));
}

// The C locale's codeset is ASCII, which says nothing of file names: Linux names files in UTF-8.
void system_encoding_for_file_names() {
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    const std::string codeset = loc ? nl_langinfo_l(CODESET, loc) : "ANSI_X3.4-1968";
    if (loc) freelocale(loc);
    if (codeset == "ANSI_X3.4-1968" || codeset == "ASCII") Tcl_SetSystemEncoding(nullptr, "utf-8");
}

struct CommandData {
    CommandFn fn;
    std::string name;
    std::shared_ptr<std::atomic<bool>> armed;
};

int command_proc(ClientData cd, Tcl_Interp* ip, int objc, Tcl_Obj* const objv[]) {
    auto* data = static_cast<CommandData*>(cd);
    // A callback may delete its own command (a Close handler destroying the object that owns
    // it): its closure and name must outlive the call, so the data is freed only after Release.
    Tcl_Preserve(data);
    std::string result;
    if (!data->armed->load()) {
        // Its handle has let go; the deletion is on its way to this thread.
        Tcl_Release(data);
        Tcl_SetObjResult(ip, new_text(result));
        return TCL_OK;
    }
    try {
        std::vector<std::string> words;
        words.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
        for (int i = 1; i < objc; ++i) words.push_back(obj_text(objv[i]));
        result = data->fn(words);
    } catch (const std::exception& e) {
        report_exception(data->name, e.what());
        result.clear();
    } catch (...) {
        report_exception(data->name, "unknown exception");
        result.clear();
    }
    Tcl_Release(data);
    Tcl_SetObjResult(ip, new_text(result));
    return TCL_OK;
}

void free_data(char* p) { delete reinterpret_cast<CommandData*>(p); }

void delete_proc(ClientData cd) { Tcl_EventuallyFree(cd, free_data); }

} // namespace

std::string latin1_to_utf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (unsigned char c : latin1) {
        if (c == 0) {
            out += "\xC0\x80";
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool beyond_latin1(std::string_view s) {
    // Latin-1 characters take one byte (below 0x80) or two with a lead byte of C2 or C3 (C0 80
    // is Tcl's NUL); any other lead byte starts a character above 255.
    for (unsigned char c : s)
        if (c >= 0xC4 || c == 0xC1) return true;
    return false;
}

std::string latin1_part(std::string_view s) {
    std::string kept;
    kept.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        if (i + n > s.size()) n = s.size() - i;
        if (!beyond_latin1(s.substr(i, n))) kept.append(s.substr(i, n));
        i += n;
    }
    return utf8_to_latin1(kept);
}

std::string utf8_to_latin1(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        int n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        if (n == 1 || i + static_cast<std::size_t>(n) > s.size()) {
            out.push_back('?');
            ++i;
            continue;
        }
        unsigned cp = c & (0x7F >> n);
        bool ok = true;
        for (int k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
        i += static_cast<std::size_t>(n);
    }
    return out;
}

std::string sys_to_utf8(const axion::SysText& text) {
    require_gui_thread("text");
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    Tcl_ExternalToUtfDString(nullptr, text.bytes().data(), static_cast<int>(text.bytes().size()), &ds);
    std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
    return out;
}

axion::SysText utf8_to_sys(std::string_view utf8) {
    require_gui_thread("text");
    auto bytes = to_system(utf8, true);
    if (!bytes)
        throw TclError("\"" + std::string(utf8) + "\" holds a character that the system's encoding (" +
                       Tcl_GetEncodingName(nullptr) + ") cannot carry");
    return axion::SysText(std::move(*bytes));
}

void init() {
    if (g_interp.load()) return;
    Tcl_FindExecutable(nullptr);
    system_encoding_for_file_names();
    Tcl_Interp* ip = Tcl_CreateInterp();
    if (Tcl_Init(ip) != TCL_OK) {
        std::string msg = Tcl_GetStringResult(ip);
        Tcl_DeleteInterp(ip);
        throw TclError("Tcl could not start: " + msg);
    }
    if (Tk_Init(ip) != TCL_OK) {
        std::string msg = Tcl_GetStringResult(ip);
        Tcl_DeleteInterp(ip);
        throw TclError("Tk could not start: " + msg);
    }
    g_gui_thread = std::this_thread::get_id();
    g_interp = ip;
    g_gui_tid = Tcl_GetCurrentThread();
    // The shades the first photo image asks for, in one round trip instead of one each.
    prefetch_photo_colours();
    // Errors in event handlers of our own are reported through our reporter, never a dialog.
    static Command bgerror = make_void_command(
        [](const std::vector<std::string>& w) { report_exception("bgerror", w.empty() ? "" : w[0]); },
        "bgerror");
    call({"interp", "alias", "", "::bgerror", "", bgerror.name()});
    // A worker's failure is shown in a box while the GUI can show one; standard error otherwise
    // (the reporter falls back to it when the box fails).
    axion::set_failure_reporter([](const std::string& who, const std::string& what) {
        if (gui::closed() || !initialized() || (on_gui_thread() && !app_alive())) {
            axion::write_failure_to_stderr(who, what);
            return;
        }
        // A failure's description is the system's text (it may name a file).
        dialogs::showerror("ERROR", axion::SysText::from_latin1(who) + axion::SysText(": " + what));
    });
    // Stopping a worker on the GUI thread keeps the event loop running: the worker may be
    // waiting for the GUI thread in gui::call.
    axion::set_wait_hook([](const std::function<bool()>& done) {
        if (!on_gui_thread()) {
            while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        while (!gui::pump_until(done, std::chrono::milliseconds(60000))) {
        }
    });
}

void teardown() {
    Tcl_Interp* ip = g_interp.load();
    if (!ip) return;
    require_gui_thread("teardown");
    axion::set_wait_hook(nullptr);
    axion::set_failure_reporter(nullptr);
    g_interp = nullptr;
    Tcl_DeleteInterp(ip);
}

bool initialized() { return g_interp.load() != nullptr; }

bool app_alive() { return on_gui_thread() && Tk_GetNumMainWindows() > 0; }

Tcl_Interp* interp() {
    Tcl_Interp* ip = g_interp.load();
    if (!ip) throw TclError("Tk is not initialised");
    require_gui_thread("call");
    return ip;
}

Tcl_ThreadId gui_thread_id() { return g_gui_tid.load(); }

bool on_gui_thread() { return g_interp.load() && std::this_thread::get_id() == g_gui_thread.load(); }

// --- Obj -------------------------------------------------------------------------------------

Obj::Obj(Tcl_Obj* o) : o_(o) {
    if (o_) {
        require_gui_thread("object");
        Tcl_IncrRefCount(o_);
    }
}
Obj::Obj(const Obj& o) : o_(o.o_) {
    if (o_) {
        require_gui_thread("object copy");
        Tcl_IncrRefCount(o_);
    }
}
Obj::Obj(Obj&& o) noexcept : o_(o.o_) { o.o_ = nullptr; }
Obj& Obj::operator=(Obj o) noexcept {
    std::swap(o_, o.o_);
    return *this;
}
Obj::~Obj() {
    if (!o_) return;
    if (g_interp.load() && std::this_thread::get_id() != g_gui_thread.load()) {
        // Cannot throw from here, and going on would race on the reference count.
        std::fprintf(stderr, "axion-qx: a Tcl object was dropped off the GUI thread\n");
        std::abort();
    }
    Tcl_DecrRefCount(o_);
}

std::string Obj::str() const {
    require_gui_thread("object");
    return o_ ? obj_text(o_) : std::string();
}

axion::SysText Obj::sys() const {
    require_gui_thread("object");
    if (!o_) return axion::SysText();
    int len = 0;
    const char* s = Tcl_GetStringFromObj(o_, &len);
    return utf8_to_sys(std::string_view(s, static_cast<std::size_t>(len)));
}

std::vector<std::string> Obj::list() const {
    std::vector<std::string> out;
    if (!o_) return out;
    int n = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(interp(), o_, &n, &items) != TCL_OK) throw_result();
    for (int i = 0; i < n; ++i) out.push_back(obj_text(items[i]));
    return out;
}

long long Obj::as_int() const {
    Tcl_WideInt v = 0;
    if (!o_ || Tcl_GetWideIntFromObj(interp(), o_, &v) != TCL_OK) throw_result();
    return static_cast<long long>(v);
}

double Obj::as_double() const {
    double v = 0;
    if (!o_ || Tcl_GetDoubleFromObj(interp(), o_, &v) != TCL_OK) throw_result();
    return v;
}

// --- Arg -------------------------------------------------------------------------------------

Arg::Arg(const char* s) : o_(new_text(s)) {}
Arg::Arg(const std::string& s) : o_(new_text(s)) {}
Arg::Arg(std::string_view s) : o_(new_text(s)) {}
Arg::Arg(const axion::SysText& s) : o_(new_sys_text(s)) {}
Arg::Arg(const std::filesystem::path& p) : o_(new_sys_text(axion::SysText(p))) {}
namespace {
Tcl_Obj* checked(Tcl_Obj* (*make)(Tcl_WideInt), Tcl_WideInt v) {
    require_gui_thread("object");
    return make(v);
}
Tcl_Obj* new_wide(Tcl_WideInt v) { return Tcl_NewWideIntObj(v); }
Tcl_Obj* new_double(double v) {
    require_gui_thread("object");
    return Tcl_NewDoubleObj(v);
}
Tcl_Obj* new_list() {
    require_gui_thread("object");
    return Tcl_NewListObj(0, nullptr);
}
} // namespace

Arg::Arg(int v) : o_(checked(new_wide, v)) {}
Arg::Arg(long v) : o_(checked(new_wide, static_cast<Tcl_WideInt>(v))) {}
Arg::Arg(long long v) : o_(checked(new_wide, static_cast<Tcl_WideInt>(v))) {}
Arg::Arg(unsigned v) : o_(checked(new_wide, static_cast<Tcl_WideInt>(v))) {}
Arg::Arg(double v) : o_(new_double(v)) {}
Arg::Arg(const std::vector<std::string>& list) : o_(new_list()) {
    for (const auto& s : list) Tcl_ListObjAppendElement(nullptr, o_.get(), new_text(s));
}
Arg::Arg(const Obj& o) : o_(o) {}

// --- calls -----------------------------------------------------------------------------------

Obj eval(const Args& words) {
    Tcl_Interp* ip = interp();
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const auto& w : words) objv.push_back(w.get());
    if (Tcl_EvalObjv(ip, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL) != TCL_OK) throw_result();
    return Obj(Tcl_GetObjResult(ip));
}

std::string call(const Args& words) { return eval(words).str(); }

axion::SysText call_sys(const Args& words) { return eval(words).sys(); }

void eval_script(const char* script) {
    if (Tcl_EvalEx(interp(), script, -1, TCL_EVAL_GLOBAL) != TCL_OK) throw_result();
}

// --- commands --------------------------------------------------------------------------------

Command::Command(Command&& o) noexcept : name_(std::move(o.name_)), armed_(std::move(o.armed_)) { o.name_.clear(); }
Command& Command::operator=(Command&& o) noexcept {
    if (this != &o) {
        reset();
        name_ = std::move(o.name_);
        armed_ = std::move(o.armed_);
        o.name_.clear();
    }
    return *this;
}
Command::~Command() { reset(); }

void Command::reset() {
    if (name_.empty()) return;
    std::string name = std::move(name_);
    name_.clear();
    // The callback may refer to an object that goes with this handle: from now on a call does
    // nothing, whichever thread lets go and whenever the deletion itself runs.
    if (armed_) armed_->store(false);
    armed_.reset();
    if (!g_interp.load()) return;
    if (on_gui_thread()) {
        Tcl_DeleteCommand(g_interp.load(), name.c_str());
        return;
    }
    // Another thread may hold a lock the GUI thread needs: it never waits here, the deletion is
    // posted (nobody waits for it, so no lock rule applies).
    try {
        gui::post([name] {
            if (Tcl_Interp* ip = g_interp.load()) Tcl_DeleteCommand(ip, name.c_str());
        });
    } catch (const std::exception&) {
        // No event runs any more: the command goes with the interpreter.
    }
}

Command make_command(CommandFn fn, std::string_view hint) {
    require_gui_thread("command");
    Command c;
    c.name_ = "::axion::cb::" + std::string(hint) + std::to_string(++g_counter);
    c.armed_ = std::make_shared<std::atomic<bool>>(true);
    auto* data = new CommandData{std::move(fn), c.name_, c.armed_};
    static bool ns_made = false;
    if (!ns_made) {
        eval_script("namespace eval ::axion::cb {}");
        ns_made = true;
    }
    Tcl_CreateObjCommand(interp(), c.name_.c_str(), command_proc, data, delete_proc);
    return c;
}

Command make_void_command(VoidCommandFn fn, std::string_view hint) {
    return make_command(
        [f = std::move(fn)](const std::vector<std::string>& w) {
            f(w);
            return std::string();
        },
        hint);
}

void set_exception_reporter(ExceptionReporter r) {
    std::lock_guard<std::mutex> lk(g_reporter_mutex);
    g_reporter = std::move(r);
}

void report_exception(const std::string& where, const std::string& what) {
    ExceptionReporter r;
    {
        std::lock_guard<std::mutex> lk(g_reporter_mutex);
        r = g_reporter;
    }
    if (r)
        r(where, what);
    else
        axion::write_failure_to_stderr(where, what);
}

std::string child_path(const std::string& parent, std::string_view hint) {
    std::string base = (parent == "." || parent.empty()) ? std::string() : parent;
    return base + "." + std::string(hint) + std::to_string(++g_counter);
}

void set_var(const std::string& name, std::string_view value) { call({"set", name, value}); }
std::string get_var(const std::string& name) { return call({"set", name}); }
bool var_beyond_latin1(const std::string& name) {
    require_gui_thread("variable");
    const char* v = Tcl_GetVar(g_interp.load(), name.c_str(), TCL_GLOBAL_ONLY);
    return v && beyond_latin1(v);
}
std::string var_utf8(const std::string& name) {
    require_gui_thread("variable");
    const char* v = Tcl_GetVar(g_interp.load(), name.c_str(), TCL_GLOBAL_ONLY);
    return v ? std::string(v) : std::string();
}
bool exists(const std::string& window) { return call({"winfo", "exists", window}) == "1"; }
void update() {
    gui::detail::check_no_locks_held_for_loop();
    call({"update"});
}

} // namespace tk
