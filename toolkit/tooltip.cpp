/*
 * Builds a withdrawn, borderless Tk toplevel whose message widget reads a text holder, and appends
 * entry, leave, motion and button-press scripts to the target widget's bindings. Entry or motion
 * records the time, moves the window beside the pointer and schedules a show run after delay. That
 * run makes an "inside" status "visible" once the pointer has rested longer than delay, copies the
 * current text in, deiconifies and reschedules itself every refresh seconds. Leaving or pressing a
 * button withdraws the window and cancels the pending run; status, last_moved and pending_ are the
 * state these handlers share.
 */
#include "toolkit/tooltip.hpp"

#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/screen_place.hpp"

#include <chrono>
#include <stdexcept>

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Truncates toward zero, since Tk's after takes whole milliseconds: 0.0015 s gives 1.
int milliseconds(double seconds) { return static_cast<int>(seconds * 1000.0); }

} // namespace

std::string ToolTipMsg::text() const {
    switch (kind_) {
    case Kind::None: return {};
    case Kind::Text: return text_;
    case Kind::Function: return fn_();
    // A null holder gives an empty text.
    case Kind::Holder: return holder_ ? holder_->get() : std::string();
    }
    return {};
}

ToolTip::ToolTip(std::string widget_, ToolTipMsg msg_, double delay_, bool follow_, double refresh_, int x_offset_,
                 int y_offset_, bool enabled_, ToolTipOptions parent_kwargs, ToolTipOptions message_kwargs)
    : widget(std::move(widget_)),
      msg(std::move(msg_)),
      delay(delay_),
      follow(follow_),
      refresh(refresh_),
      x_offset(x_offset_),
      y_offset(y_offset_),
      enabled(enabled_),
      clock(steadySeconds) {
    window = tk::child_path(".", "tooltip");
    tk::Args top{"toplevel", window};
    for (const auto& [k, v] : parent_kwargs) {
        top.emplace_back("-" + k);
        top.emplace_back(v);
    }
    tk::call(top);
    tk::call({"wm", "withdraw", window});
    tk::call({"wm", "overrideredirect", window, 1});
    msgVar = tk::Holder::create(tk::Holder::Kind::Text);

    message = window + ".msg";
    // An aspect of 1000 lets the message grow ten times as wide as it is tall before wrapping.
    tk::Args m{"message", message, "-textvariable", msgVar->name(), "-aspect", 1000};
    for (const auto& [k, v] : message_kwargs) {
        m.emplace_back("-" + k);
        m.emplace_back(v);
    }
    tk::call(m);
    tk::call({"grid", message, "-row", 0, "-column", 0});

    enterCmd_ = tk::make_void_command(
        [this](const std::vector<std::string>& w) {
            Event e;
            // Without the two %X %Y words the position stays at 0,0.
            if (w.size() >= 2) {
                e.x_root = std::stoi(w[0]);
                e.y_root = std::stoi(w[1]);
            }
            on_enter(e);
        },
        "ttenter");
    leaveCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { on_leave(); }, "ttleave");
    showCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { _show(); }, "ttshow");

    // Added to the widget's bindings, so its own handlers keep running.
    bindings_ = {{"<Enter>", enterCmd_.name() + " %X %Y"},
                 {"<Leave>", leaveCmd_.name()},
                 {"<Motion>", enterCmd_.name() + " %X %Y"},
                 {"<ButtonPress>", leaveCmd_.name()}};
    for (const auto& [seq, script] : bindings_) tk::call({"bind", widget, seq, "+" + script});
}

ToolTip::~ToolTip() {
    // Tk calls are made only on the GUI thread and only while Tk is up; otherwise nothing is
    // undone.
    if (!tk::initialized() || !tk::on_gui_thread()) return;
    try {
        cancelPending();
        if (tk::exists(widget)) {
            // Take our lines out of the widget's bindings; its own handlers stay.
            for (const auto& [seq, script] : bindings_) {
                std::string current = tk::call({"bind", widget, seq});
                std::string kept;
                std::size_t start = 0;
                // Using <= also handles the text after the last newline. Example: "h\nS" with
                // script S keeps "h" and drops "S"; an empty binding yields one empty line, which
                // is dropped.
                while (start <= current.size()) {
                    std::size_t end = current.find('\n', start);
                    if (end == std::string::npos) end = current.size();
                    std::string line = current.substr(start, end - start);
                    if (line != script && !line.empty()) kept += (kept.empty() ? "" : "\n") + line;
                    start = end + 1;
                }
                // An empty kept text removes the binding entirely.
                tk::call({"bind", widget, seq, kept});
            }
        }
        if (tk::exists(window)) tk::call({"destroy", window});
    } catch (const std::exception&) {
    }
}

void ToolTip::set_enabled(bool enabled_flag) {
    enabled = enabled_flag;
    if (enabled_flag) return;
    if (tk::on_gui_thread()) {
        withdrawIfDisabled();
        return;
    }
    // Off the GUI thread the withdraw is posted, and it runs only if the alive token still holds;
    // withdrawIfDisabled rechecks enabled, since it may be switched back on first.
    gui::post([this, alive = alive_.token()] {
        if (alive) withdrawIfDisabled();
    });
}

void ToolTip::withdrawIfDisabled() {
    if (enabled) return;
    cancelPending();
    if (status == "visible") {
        status = "outside";
        tk::call({"wm", "withdraw", window});
    }
}

void ToolTip::on_enter(const Event& event) {
    if (!enabled) return;
    last_moved = clock();
    if (status == "outside") status = "inside";
    // With follow off, every entry or motion hides the window and restarts the wait. With follow
    // on, a visible tooltip stays shown and moves with the pointer.
    if (!follow) {
        status = "inside";
        tk::call({"wm", "withdraw", window});
    }
    tk::call({"wm", "geometry", window, tk::geometry_text({.x = event.x_root + x_offset, .y = event.y_root + y_offset}, false)});
    schedule(delay);
}

void ToolTip::on_leave() {
    status = "outside";
    cancelPending();
    tk::call({"wm", "withdraw", window});
}

void ToolTip::_show() {
    // This run was the pending one, so its id is spent and must not be cancelled later.
    pending_.clear();
    if (!enabled) return;
    // Example: delay 0.5, last motion at 10.0, run at 10.51: 0.51 exceeds 0.5, so it shows.
    if (status == "inside" && clock() - last_moved > delay) status = "visible";
    if (status != "visible") return;
    if (const auto& h = msg.holder()) {
        // Copied as Tcl holds it, with no conversion on the way.
        if (tk::call({"info", "exists", h->name()}) == "1")
            tk::call({"set", msgVar->name(), tk::eval({"set", h->name()})});
        else
            msgVar->set("");
    } else {
        std::string text;
        try {
            text = msg.text();
        } catch (...) {
            // Any failure of the text function becomes this runtime_error.
            throw std::runtime_error(std::string("Error: ToolTip `msg` must be a string or string returning ") +
                                     "function instead `msg` of type " + "function" + " was input");
        }
        msgVar->set(text);
    }
    tk::call({"wm", "deiconify", window});
    // Status stays "visible", so later runs skip the delay test and refresh a function's text.
    schedule(refresh);
}

void ToolTip::schedule(double seconds) {
    // One pending run at most: a new entry or motion replaces the run it finds waiting.
    cancelPending();
    pending_ = tk::call({"after", milliseconds(seconds), showCmd_.name()});
}

void ToolTip::cancelPending() {
    if (pending_.empty()) return;
    tk::call({"after", "cancel", pending_});
    pending_.clear();
}
