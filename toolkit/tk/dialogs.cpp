#include "toolkit/tk/dialogs.hpp"

#include "foundation/common_gui.hpp"
#include "toolkit/tk/grab.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/holder.hpp"
#include "toolkit/tk/screen_place.hpp"
#include "toolkit/tk/tk.hpp"

#include <filesystem>
#include <system_error>

namespace dialogs {

namespace {

std::mutex g_service_mutex;
std::shared_ptr<Service> g_service;

std::shared_ptr<Service> current() {
    std::lock_guard<std::mutex> lk(g_service_mutex);
    if (!g_service) g_service = std::make_shared<TkService>();
    return g_service;
}

const char* icon_name(Icon i) {
    switch (i) {
    case Icon::Info: return "info";
    case Icon::Warning: return "warning";
    case Icon::Error: return "error";
    case Icon::Question: return "question";
    }
    return "info";
}

const char* type_name(Buttons b) {
    switch (b) {
    case Buttons::Ok: return "ok";
    case Buttons::OkCancel: return "okcancel";
    case Buttons::YesNo: return "yesno";
    case Buttons::YesNoCancel: return "yesnocancel";
    case Buttons::RetryCancel: return "retrycancel";
    }
    return "ok";
}

std::string ask(Icon icon, Buttons buttons, const std::string& title, const std::string& text,
                const std::string& parent) {
    // A box waits for the operator in a nested event loop, on the GUI thread too.
    gui::detail::check_no_locks_held_for_loop();
    auto s = current();
    return gui::call([&]() { return s->message(icon, buttons, title, text, parent); });
}

// A box whose text is a system text: made UTF-8 on the GUI thread, where Tcl's system encoding is.
void show(Icon icon, const std::string& title, const axion::SysText& text, const std::string& parent) {
    gui::detail::check_no_locks_held_for_loop();
    auto s = current();
    gui::call([&]() { return s->message_utf8(icon, Buttons::Ok, title, tk::sys_to_utf8(text), parent); });
}

tk::Args file_words(const char* cmd, const FileRequest& r) {
    tk::Args w{cmd};
    if (!r.title.empty()) { w.emplace_back("-title"); w.emplace_back(r.title); }
    if (!r.parent.empty()) { w.emplace_back("-parent"); w.emplace_back(r.parent); }
    if (!r.initialfile.empty()) { w.emplace_back("-initialfile"); w.emplace_back(tk::Arg(r.initialfile)); }
    if (!r.defaultextension.empty()) { w.emplace_back("-defaultextension"); w.emplace_back(r.defaultextension); }
    if (!r.filetypes.empty()) {
        // Each file type is a list {label pattern}; the whole option is a list of them.
        Tcl_Obj* types = Tcl_NewListObj(0, nullptr);
        for (const auto& ft : r.filetypes) {
            tk::Arg pair(std::vector<std::string>{ft.label, ft.pattern});
            Tcl_ListObjAppendElement(nullptr, types, pair.get());
        }
        w.emplace_back("-filetypes");
        w.emplace_back(tk::Obj(types));
    }
    return w;
}

// A window made a moment ago is mapped at the next idle time. A box opened before that is
// stacked under it once it maps: let Tk map it first (an idle-only wait, where no queued work
// runs), so the box comes above the window it is about.
void map_pending(const std::string& window) {
    const std::string top = tk::call({"winfo", "toplevel", window});
    if (tk::call({"winfo", "ismapped", top}) != "1" && tk::call({"wm", "state", top}) == "normal")
        tk::call({"update", "idletasks"});
}

} // namespace

void set_service(std::shared_ptr<Service> s) {
    std::lock_guard<std::mutex> lk(g_service_mutex);
    g_service = std::move(s);
}

void showinfo(const std::string& title, const std::string& text, const std::string& parent) {
    ask(Icon::Info, Buttons::Ok, title, text, parent);
}
void showwarning(const std::string& title, const std::string& text, const std::string& parent) {
    ask(Icon::Warning, Buttons::Ok, title, text, parent);
}
void showerror(const std::string& title, const std::string& text, const std::string& parent) {
    ask(Icon::Error, Buttons::Ok, title, text, parent);
}
void showerror_utf8(const std::string& title, const std::string& utf8Text, const std::string& parent) {
    gui::detail::check_no_locks_held_for_loop();
    auto s = current();
    gui::call([&]() { return s->message_utf8(Icon::Error, Buttons::Ok, title, utf8Text, parent); });
}

void showinfo(const std::string& title, const axion::SysText& text, const std::string& parent) {
    show(Icon::Info, title, text, parent);
}
void showwarning(const std::string& title, const axion::SysText& text, const std::string& parent) {
    show(Icon::Warning, title, text, parent);
}
void showerror(const std::string& title, const axion::SysText& text, const std::string& parent) {
    show(Icon::Error, title, text, parent);
}

std::string Service::message_utf8(Icon icon, Buttons buttons, const std::string& title, const std::string& utf8Text,
                                  const std::string& parent) {
    return message(icon, buttons, title, tk::utf8_to_latin1(utf8Text), parent);
}
bool askyesno(const std::string& title, const std::string& text, const std::string& parent) {
    return ask(Icon::Question, Buttons::YesNo, title, text, parent) == "yes";
}
bool askokcancel(const std::string& title, const std::string& text, const std::string& parent) {
    return ask(Icon::Question, Buttons::OkCancel, title, text, parent) == "ok";
}
std::optional<bool> askyesnocancel(const std::string& title, const std::string& text, const std::string& parent) {
    std::string a = ask(Icon::Question, Buttons::YesNoCancel, title, text, parent);
    if (a == "cancel") return std::nullopt;
    return a == "yes";
}
std::optional<std::string> askstring(const std::string& title, const std::string& prompt, bool masked,
                                     const std::string& parent) {
    gui::detail::check_no_locks_held_for_loop();
    auto s = current();
    return gui::call([&]() { return s->ask_string(title, prompt, masked, parent); });
}
std::optional<axion::SysText> asksaveasfilename(const FileRequest& req) {
    gui::detail::check_no_locks_held_for_loop();
    auto s = current();
    return gui::call([&]() { return s->save_file(req); });
}
std::optional<axion::SysText> askopenfilename(const FileRequest& req) {
    gui::detail::check_no_locks_held_for_loop();
    auto s = current();
    return gui::call([&]() { return s->open_file(req); });
}
FileAnswer choose_save_file(const FileRequest& req) {
    gui::detail::check_no_locks_held_for_loop();
    auto s = current();
    return gui::call([&]() { return s->save_file_answer(req); });
}

FileAnswer Service::save_file_answer(const FileRequest& req) { return {save_file(req), false}; }

// --- real dialogs ----------------------------------------------------------------------------

namespace {
// The message box is built of themed frames and labels: its text and icon take the background
// the frames have (a page may restyle every frame), so the box shows one, and its text is in the
// plain font, not Tk's bold caption font, long texts included.
void message_box_look() {
    const std::string bg = tk::call({"ttk::style", "lookup", "TFrame", "-background"});
    for (const char* part : {"*Dialog.msg.frameColor", "*Dialog.dtl.frameColor", "*Dialog.bitmap.frameColor"})
        tk::call({"option", "add", part, bg.empty() ? std::string("#d9d9d9") : bg, "interactive"});
    tk::call({"option", "add", "*Dialog.msg.font", "TkDefaultFont", "interactive"});
}
} // namespace

std::string TkService::message(Icon icon, Buttons buttons, const std::string& title, const std::string& text,
                               const std::string& parent) {
    // The text's characters are Latin-1 bytes: its UTF-8 form is what the box is given.
    return message_utf8(icon, buttons, title, tk::latin1_to_utf8(text), parent);
}

std::string TkService::message_utf8(Icon icon, Buttons buttons, const std::string& title, const std::string& utf8Text,
                                    const std::string& parent) {
    tk::Obj text(Tcl_NewStringObj(utf8Text.data(), static_cast<int>(utf8Text.size())));
    tk::Args w{"tk_messageBox", "-icon", icon_name(icon), "-type", type_name(buttons), "-title", title,
               "-message", text};
    // A box taken away with the main window (the program is closing) answers as its Escape
    // would, as the box itself does when destroyed; nothing is left to show it on.
    const char* taken_away = buttons == Buttons::Ok ? "ok" : buttons == Buttons::YesNo ? "no" : "cancel";
    if (!tk::app_alive()) return taken_away;
    if (!parent.empty() && tk::exists(parent)) {
        map_pending(parent);
        w.emplace_back("-parent");
        w.emplace_back(parent);
    }
    try {
        message_box_look();
        return tk::call(w);
    } catch (const tk::TclError&) {
        if (!tk::app_alive()) return taken_away;
        throw;
    }
}

std::optional<std::string> TkService::ask_string(const std::string& title, const std::string& prompt,
                                                 bool masked, const std::string& parent) {
    if (!tk::app_alive()) return std::nullopt;
    std::string owner = (!parent.empty() && tk::exists(parent)) ? parent : std::string(".");
    map_pending(owner);
    std::string top = tk::child_path(owner, "askstring");
    auto value = tk::Holder::create();
    auto state = tk::Holder::create();   // "" while open, "ok" or "cancel" when closed
    tk::SavedGrab prev_grab = tk::SavedGrab::current();

    tk::call({"toplevel", top});
    // Withdrawn until it is placed: it is never seen where it does not belong.
    tk::call({"wm", "withdraw", top});
    tk::call({"wm", "title", top, title});
    tk::call({"wm", "transient", top, owner});
    tk::call({"wm", "resizable", top, 0, 0});
    std::string lbl = top + ".prompt";
    std::string ent = top + ".entry";
    std::string btns = top + ".buttons";
    // On the background of every window (the palette's), the toplevel's from the option database.
    tk::call({"label", lbl, "-text", prompt, "-justify", "left", "-anchor", "w", "-background", brenloCommonBg});
    tk::call({"entry", ent, "-textvariable", value->name(), "-width", 30});
    if (masked) tk::call({ent, "configure", "-show", "*"});
    tk::call({"frame", btns, "-background", brenloCommonBg});
    tk::Command ok = tk::make_void_command([&](const std::vector<std::string>&) { state->set("ok"); }, "askok");
    tk::Command cancel = tk::make_void_command([&](const std::vector<std::string>&) { state->set("cancel"); }, "askcancel");
    tk::call({"button", btns + ".ok", "-text", "OK", "-width", 8, "-command", ok.name()});
    tk::call({"button", btns + ".cancel", "-text", "Cancel", "-width", 8, "-command", cancel.name()});
    tk::call({"grid", lbl, "-row", 0, "-column", 0, "-padx", 8, "-pady", 6, "-sticky", "w"});
    tk::call({"grid", ent, "-row", 1, "-column", 0, "-padx", 8, "-pady", 4, "-sticky", "ew"});
    tk::call({"grid", btns, "-row", 2, "-column", 0, "-pady", 6});
    tk::call({"grid", btns + ".ok", "-row", 0, "-column", 0, "-padx", 4});
    tk::call({"grid", btns + ".cancel", "-row", 0, "-column", 1, "-padx", 4});
    tk::call({"bind", ent, "<Return>", ok.name()});
    tk::call({"bind", ent, "<KP_Enter>", ok.name()});
    tk::call({"bind", top, "<Escape>", cancel.name()});
    tk::call({"wm", "protocol", top, "WM_DELETE_WINDOW", cancel.name()});
    // Taken away with its owner (a popup closed under it), the dialog answers as cancelled: its
    // caller, maybe a worker in gui::call, would otherwise wait for ever.
    tk::call({"bind", top, "<Destroy>", cancel.name()});
    // Over its owner's window, 20 pixels right of and below its corner, as the tool's popups open.
    const std::string ownerTop = tk::call({"winfo", "toplevel", owner});
    const auto [ox, oy] = tk::frame_corner(ownerTop);
    tk::place_on_screen(top, ox + 20, oy + 20, std::nullopt, ownerTop);
    tk::call({"focus", ent});
    tk::grab_set(top);
    tk::call({"tkwait", "variable", state->name()});
    if (!tk::app_alive()) return std::nullopt;   // closed with the main window
    std::optional<std::string> result;
    if (state->get() == "ok") result = value->get();
    // Closing the main window under the dialog has taken it away already.
    if (tk::exists(top)) {
        tk::call({"grab", "release", top});
        tk::call({"destroy", top});
    }
    prev_grab.restore();
    return result;
}

namespace {
// The first folder on `path`'s way that holds another name Tcl shows as the same string as the
// path's own name there. Tcl reads bytes its system encoding cannot read as characters of their
// own (0xff in UTF-8 as U+00FF), whose valid form is another name: a dialog lists the two alike,
// and its answer names the valid one whichever the operator saw. A folder that cannot be listed
// was not listed by the dialog either.
std::optional<axion::SysText> lookalike_on_the_way(const axion::SysText& path) {
    const std::string& bytes = path.bytes();
    std::filesystem::path folder = !bytes.empty() && bytes.front() == '/' ? "/" : ".";
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('/', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string name = bytes.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        if (name != "." && name != "..") {
            std::optional<std::string> shown;   // `name` as Tcl shows it, once another name is seen
            std::error_code ec;
            for (std::filesystem::directory_iterator it(folder, ec), last; !ec && it != last; it.increment(ec)) {
                const std::string other = it->path().filename().native();
                if (other == name) continue;
                if (!shown) shown = tk::sys_to_utf8(axion::SysText(name));
                if (tk::sys_to_utf8(axion::SysText(other)) == *shown) return axion::SysText(folder);
            }
        }
        folder /= name;
    }
    return std::nullopt;
}

// A file dialog taken away with the main window answers as cancelled. The answer is the path as
// the file system names it; a name the system's encoding cannot carry would name another file
// (one character standing for many), and so would a name shown alike with another of its folder:
// either is refused with a box and counts as cancelled, marked refused.
FileAnswer file_dialog(const char* cmd, const FileRequest& req) {
    if (!tk::app_alive()) return {};
    tk::Obj answer;
    try {
        answer = tk::eval(file_words(cmd, req));
    } catch (const tk::TclError&) {
        if (!tk::app_alive()) return {};
        throw;
    }
    int len = 0;
    const char* chosen = Tcl_GetStringFromObj(answer.get(), &len);
    if (len == 0) return {};
    const std::string name(chosen, static_cast<std::size_t>(len));
    axion::SysText path;
    try {
        path = answer.sys();
    } catch (const tk::TclError&) {
        current()->message_utf8(Icon::Error, Buttons::Ok, "Error",
                                "The file name \"" + name + "\" holds a character that this system cannot store in a file name.",
                                req.parent);
        return {std::nullopt, true};
    }
    if (const auto folder = lookalike_on_the_way(path)) {
        current()->message_utf8(Icon::Error, Buttons::Ok, "Error",
                                "The file name \"" + name + "\" cannot be told apart from another name in \"" +
                                    tk::sys_to_utf8(*folder) +
                                    "\", one that this system's encoding cannot read. Rename that file or choose another name.",
                                req.parent);
        return {std::nullopt, true};
    }
    return {path, false};
}
} // namespace

std::optional<axion::SysText> TkService::save_file(const FileRequest& req) { return save_file_answer(req).path; }

std::optional<axion::SysText> TkService::open_file(const FileRequest& req) { return file_dialog("tk_getOpenFile", req).path; }

FileAnswer TkService::save_file_answer(const FileRequest& req) { return file_dialog("tk_getSaveFile", req); }

// --- scripted operator -----------------------------------------------------------------------

void ScriptedService::push_answer(std::string a) {
    std::lock_guard<std::mutex> lk(m_);
    answers_.push_back(std::move(a));
}
void ScriptedService::push_input(std::optional<std::string> v) {
    std::lock_guard<std::mutex> lk(m_);
    inputs_.push_back(std::move(v));
}
std::vector<ScriptedService::Shown> ScriptedService::shown() const {
    std::lock_guard<std::mutex> lk(m_);
    return shown_;
}
std::optional<ScriptedService::Shown> ScriptedService::last() const {
    std::lock_guard<std::mutex> lk(m_);
    if (shown_.empty()) return std::nullopt;
    return shown_.back();
}
void ScriptedService::clear() {
    std::lock_guard<std::mutex> lk(m_);
    shown_.clear();
    answers_.clear();
    inputs_.clear();
}

std::string ScriptedService::message(Icon icon, Buttons buttons, const std::string& title,
                                     const std::string& text, const std::string& parent) {
    std::lock_guard<std::mutex> lk(m_);
    std::string a;
    if (!answers_.empty()) {
        a = answers_.front();
        answers_.pop_front();
    } else {
        a = (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel) ? "yes" : "ok";
    }
    shown_.push_back({icon_name(icon), title, text, parent, a});
    return a;
}

std::string ScriptedService::message_utf8(Icon icon, Buttons buttons, const std::string& title,
                                          const std::string& utf8Text, const std::string& parent) {
    return message(icon, buttons, title, utf8Text, parent);
}

std::optional<std::string> ScriptedService::next_input(const char* kind, const std::string& title,
                                                       const std::string& text, const std::string& parent) {
    std::lock_guard<std::mutex> lk(m_);
    std::optional<std::string> v;
    if (!inputs_.empty()) {
        v = inputs_.front();
        inputs_.pop_front();
    }
    shown_.push_back({kind, title, text, parent, v.value_or("")});
    return v;
}

std::optional<std::string> ScriptedService::ask_string(const std::string& title, const std::string& prompt,
                                                       bool, const std::string& parent) {
    return next_input("input", title, prompt, parent);
}
std::optional<axion::SysText> ScriptedService::save_file(const FileRequest& req) {
    auto v = next_input("save", req.title, req.initialfile.bytes(), req.parent);
    if (!v) return std::nullopt;
    return axion::SysText(*v);
}
std::optional<axion::SysText> ScriptedService::open_file(const FileRequest& req) {
    auto v = next_input("open", req.title, req.initialfile.bytes(), req.parent);
    if (!v) return std::nullopt;
    return axion::SysText(*v);
}

} // namespace dialogs
