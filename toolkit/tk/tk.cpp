#include "toolkit/tk/tk.hpp"

#include "toolkit/tk/gui_thread.hpp"

#include <tk.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace tk {

namespace {

Tcl_Interp* g_interp = nullptr;
std::thread::id g_gui_thread;
std::atomic<Tcl_ThreadId> g_gui_tid{nullptr};
std::atomic<unsigned long> g_counter{0};

std::mutex g_reporter_mutex;
ExceptionReporter g_reporter;

Tcl_Obj* new_text(std::string_view latin1) {
    std::string u = to_utf8(latin1);
    return Tcl_NewStringObj(u.data(), static_cast<int>(u.size()));
}

std::string obj_text(Tcl_Obj* o) {
    int len = 0;
    const char* s = Tcl_GetStringFromObj(o, &len);
    return from_utf8(std::string_view(s, static_cast<std::size_t>(len)));
}

[[noreturn]] void throw_result() {
    throw TclError(from_utf8(Tcl_GetStringResult(g_interp)));
}

struct CommandData {
    CommandFn fn;
    std::string name;
};

int command_proc(ClientData cd, Tcl_Interp* ip, int objc, Tcl_Obj* const objv[]) {
    auto* data = static_cast<CommandData*>(cd);
    // A callback may delete its own command (a Close handler destroying the object that owns
    // it): its closure and name must outlive the call, so the data is freed only after Release.
    Tcl_Preserve(data);
    std::string result;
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

std::string to_utf8(std::string_view latin1) {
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

std::string from_utf8(std::string_view s) {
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

void init() {
    if (g_interp) return;
    Tcl_FindExecutable(nullptr);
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
    g_interp = ip;
    g_gui_thread = std::this_thread::get_id();
    g_gui_tid = Tcl_GetCurrentThread();
    // Errors in event handlers of our own are reported through our reporter, never a dialog.
    static Command bgerror = make_void_command(
        [](const std::vector<std::string>& w) { report_exception("bgerror", w.empty() ? "" : w[0]); },
        "bgerror");
    call({"interp", "alias", "", "::bgerror", "", bgerror.name()});
}

bool initialized() { return g_interp != nullptr; }

Tcl_Interp* interp() {
    if (!g_interp) throw TclError("Tk is not initialised");
    return g_interp;
}

Tcl_ThreadId gui_thread_id() { return g_gui_tid.load(); }

bool on_gui_thread() { return g_interp && std::this_thread::get_id() == g_gui_thread; }

// --- Obj -------------------------------------------------------------------------------------

Obj::Obj(Tcl_Obj* o) : o_(o) {
    if (o_) Tcl_IncrRefCount(o_);
}
Obj::Obj(const Obj& o) : o_(o.o_) {
    if (o_) Tcl_IncrRefCount(o_);
}
Obj::Obj(Obj&& o) noexcept : o_(o.o_) { o.o_ = nullptr; }
Obj& Obj::operator=(Obj o) noexcept {
    std::swap(o_, o.o_);
    return *this;
}
Obj::~Obj() {
    if (o_) Tcl_DecrRefCount(o_);
}

std::string Obj::str() const { return o_ ? obj_text(o_) : std::string(); }

std::vector<std::string> Obj::list() const {
    std::vector<std::string> out;
    if (!o_) return out;
    int n = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(g_interp, o_, &n, &items) != TCL_OK) throw_result();
    for (int i = 0; i < n; ++i) out.push_back(obj_text(items[i]));
    return out;
}

long long Obj::as_int() const {
    Tcl_WideInt v = 0;
    if (!o_ || Tcl_GetWideIntFromObj(g_interp, o_, &v) != TCL_OK) throw_result();
    return static_cast<long long>(v);
}

double Obj::as_double() const {
    double v = 0;
    if (!o_ || Tcl_GetDoubleFromObj(g_interp, o_, &v) != TCL_OK) throw_result();
    return v;
}

// --- Arg -------------------------------------------------------------------------------------

Arg::Arg(const char* s) : o_(new_text(s)) {}
Arg::Arg(const std::string& s) : o_(new_text(s)) {}
Arg::Arg(std::string_view s) : o_(new_text(s)) {}
Arg::Arg(int v) : o_(Tcl_NewIntObj(v)) {}
Arg::Arg(long v) : o_(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(v))) {}
Arg::Arg(long long v) : o_(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(v))) {}
Arg::Arg(unsigned v) : o_(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(v))) {}
Arg::Arg(double v) : o_(Tcl_NewDoubleObj(v)) {}
Arg::Arg(const std::vector<std::string>& list) : o_(Tcl_NewListObj(0, nullptr)) {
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

void eval_script(const char* script) {
    if (Tcl_EvalEx(interp(), script, -1, TCL_EVAL_GLOBAL) != TCL_OK) throw_result();
}

// --- commands --------------------------------------------------------------------------------

Command::Command(Command&& o) noexcept : name_(std::move(o.name_)) { o.name_.clear(); }
Command& Command::operator=(Command&& o) noexcept {
    if (this != &o) {
        reset();
        name_ = std::move(o.name_);
        o.name_.clear();
    }
    return *this;
}
Command::~Command() { reset(); }

void Command::reset() {
    if (name_.empty()) return;
    std::string name = std::move(name_);
    name_.clear();
    if (!g_interp) return;
    // A command must not outlive the object its callback refers to, whichever thread lets go of it.
    if (on_gui_thread())
        Tcl_DeleteCommand(g_interp, name.c_str());
    else
        gui::call([&name] { Tcl_DeleteCommand(g_interp, name.c_str()); });
}

Command make_command(CommandFn fn, std::string_view hint) {
    Command c;
    c.name_ = "::axion::cb::" + std::string(hint) + std::to_string(++g_counter);
    auto* data = new CommandData{std::move(fn), c.name_};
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
    if (r) r(where, what);
}

std::string child_path(const std::string& parent, std::string_view hint) {
    std::string base = (parent == "." || parent.empty()) ? std::string() : parent;
    return base + "." + std::string(hint) + std::to_string(++g_counter);
}

void set_var(const std::string& name, std::string_view value) { call({"set", name, value}); }
std::string get_var(const std::string& name) { return call({"set", name}); }
bool exists(const std::string& window) { return call({"winfo", "exists", window}) == "1"; }
void update() { call({"update"}); }

} // namespace tk
