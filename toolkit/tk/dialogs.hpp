// Message boxes, input dialogs and file dialogs go through one small service, so that tests can
// script the operator's answers and read back every title and text that was shown.
//
// Each function may be called from any thread: from a worker it runs on the GUI thread and waits
// for the operator (the worker holds no lock while it waits).
#pragma once

#include "foundation/sys_text.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dialogs {

enum class Icon { Info, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

struct FileType {
    std::string label;     // "CSV files"
    std::string pattern;   // "*.csv"
};

struct FileRequest {
    std::string title;
    axion::SysText initialfile;   // a file name: the system's text
    std::string defaultextension;
    std::vector<FileType> filetypes;
    std::string parent;   // window path; empty for the main window
};

// A save dialog's answer and what became of it: the file chosen, or none. `refused` tells a name
// that was chosen but refused (a box has told the operator why, so the caller adds no box about a
// file not chosen) from a dialog cancelled or closed.
struct FileAnswer {
    std::optional<axion::SysText> path;
    bool refused = false;
};

// What the operator sees and answers. Answers of message boxes are "ok", "cancel", "yes", "no",
// "retry".
class Service {
public:
    virtual ~Service() = default;
    virtual std::string message(Icon icon, Buttons buttons, const std::string& title,
                                const std::string& text, const std::string& parent) = 0;
    // The same box for a text in UTF-8, which may hold characters beyond Latin-1 (what the
    // operator typed, shown back as typed). By default the text goes to message() with those
    // characters as '?'.
    virtual std::string message_utf8(Icon icon, Buttons buttons, const std::string& title,
                                     const std::string& utf8Text, const std::string& parent);
    // A small entry dialog (OK and Cancel); no value when cancelled or closed.
    virtual std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                                  bool masked, const std::string& parent) = 0;
    // The file dialogs answer with the file's path as the file system names it (a system text,
    // never squashed to Latin-1); no value when cancelled, or when the answer may name another
    // file than the one the operator saw (it was refused with a box).
    virtual std::optional<axion::SysText> save_file(const FileRequest& req) = 0;
    virtual std::optional<axion::SysText> open_file(const FileRequest& req) = 0;
    // The save dialog's answer telling a refused name from a cancelled dialog. By default
    // save_file()'s answer, which a service that refuses no name gives.
    virtual FileAnswer save_file_answer(const FileRequest& req);
};

// Installs the service in use (the real Tk dialogs unless a test installed another; none puts the
// real dialogs back). The functions below are the way to use it, from any thread.
void set_service(std::shared_ptr<Service> s);

// Conveniences with the usual names.
void showinfo(const std::string& title, const std::string& text, const std::string& parent = {});
void showwarning(const std::string& title, const std::string& text, const std::string& parent = {});
void showerror(const std::string& title, const std::string& text, const std::string& parent = {});
// An error box whose text is UTF-8 (the title stays Latin-1).
void showerror_utf8(const std::string& title, const std::string& utf8Text, const std::string& parent = {});
// Boxes whose text is a system text: a message that names a file (shown as the operator chose
// it) or quotes the system's own description of a failure.
void showinfo(const std::string& title, const axion::SysText& text, const std::string& parent = {});
void showwarning(const std::string& title, const axion::SysText& text, const std::string& parent = {});
void showerror(const std::string& title, const axion::SysText& text, const std::string& parent = {});
bool askyesno(const std::string& title, const std::string& text, const std::string& parent = {});
bool askokcancel(const std::string& title, const std::string& text, const std::string& parent = {});
// true yes, false no, no value for cancel
std::optional<bool> askyesnocancel(const std::string& title, const std::string& text, const std::string& parent = {});
std::optional<std::string> askstring(const std::string& title, const std::string& prompt, bool masked = false,
                                     const std::string& parent = {});
std::optional<axion::SysText> asksaveasfilename(const FileRequest& req);
std::optional<axion::SysText> askopenfilename(const FileRequest& req);
// asksaveasfilename() for a caller that says something of its own when no file was chosen: it
// must stay silent about a name already refused with a box.
FileAnswer choose_save_file(const FileRequest& req);

// The real dialogs: tk_messageBox, tk_getSaveFile, tk_getOpenFile and an entry dialog of our own
// (masked for passcodes).
class TkService : public Service {
public:
    std::string message(Icon icon, Buttons buttons, const std::string& title, const std::string& text,
                        const std::string& parent) override;
    std::string message_utf8(Icon icon, Buttons buttons, const std::string& title, const std::string& utf8Text,
                             const std::string& parent) override;
    std::optional<std::string> ask_string(const std::string& title, const std::string& prompt, bool masked,
                                          const std::string& parent) override;
    std::optional<axion::SysText> save_file(const FileRequest& req) override;
    std::optional<axion::SysText> open_file(const FileRequest& req) override;
    FileAnswer save_file_answer(const FileRequest& req) override;
};

// A scripted operator for tests: answers from queues (defaults when a queue is empty: "ok" for a
// box with an OK button, "yes" for yes/no, no value for input and file dialogs) and records every
// dialog shown.
class ScriptedService : public Service {
public:
    struct Shown {
        std::string kind;    // "info", "warning", "error", "question", "input", "save", "open"
        std::string title;
        std::string text;    // box text or input prompt (a system text as its bytes)
        std::string parent;
        std::string answer;
    };

    void push_answer(std::string a);                       // next message-box answer
    void push_input(std::optional<std::string> v);         // next input or file dialog answer
    std::vector<Shown> shown() const;
    std::optional<Shown> last() const;
    void clear();

    std::string message(Icon icon, Buttons buttons, const std::string& title, const std::string& text,
                        const std::string& parent) override;
    // Recorded with its text as given (UTF-8).
    std::string message_utf8(Icon icon, Buttons buttons, const std::string& title, const std::string& utf8Text,
                             const std::string& parent) override;
    std::optional<std::string> ask_string(const std::string& title, const std::string& prompt, bool masked,
                                          const std::string& parent) override;
    // A file dialog's answer is taken as a path's bytes.
    std::optional<axion::SysText> save_file(const FileRequest& req) override;
    std::optional<axion::SysText> open_file(const FileRequest& req) override;

private:
    std::optional<std::string> next_input(const char* kind, const std::string& title, const std::string& text,
                                          const std::string& parent);
    mutable std::mutex m_;
    std::deque<std::string> answers_;
    std::deque<std::optional<std::string>> inputs_;
    std::vector<Shown> shown_;
};

} // namespace dialogs
