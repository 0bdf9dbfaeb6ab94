// A small borderless window that shows a text next to the pointer while the pointer rests on, or
// moves over, one widget. The text is fixed or produced by a function at every refresh, so a
// tooltip can follow a value that changes while it is shown.
//
// Threads: built and driven on the GUI thread; set_enabled may be called from any thread.
#pragma once

#include "foundation/lifetime.hpp"

#include "toolkit/tk/holder.hpp"
#include "toolkit/tk/tk.hpp"

#include <atomic>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The tooltip's text: none, a fixed text, or a function that returns the text.
class ToolTipMsg {
public:
    ToolTipMsg() = default;
    ToolTipMsg(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
    ToolTipMsg(const char* text) : kind_(Kind::Text), text_(text) {}
    template <class F>
        requires(std::is_invocable_r_v<std::string, F&> && !std::is_convertible_v<F, std::string>)
    ToolTipMsg(F fn) : kind_(Kind::Function), fn_(std::move(fn)) {}

    // The current text of `holder`, shown as Tcl holds it: every character kept, a path shown as
    // the file system names it.
    static ToolTipMsg shownFrom(tk::HolderPtr holder) {
        ToolTipMsg m;
        m.kind_ = Kind::Holder;
        m.holder_ = std::move(holder);
        return m;
    }

    bool isNone() const { return kind_ == Kind::None; }
    bool isFunction() const { return kind_ == Kind::Function; }
    // The holder shown as Tcl holds it, or null.
    const tk::HolderPtr& holder() const { return holder_; }
    // The text to show now (a holder's as a controller text); a function's failure passes to the
    // caller.
    std::string text() const;

private:
    enum class Kind { None, Text, Function, Holder };
    Kind kind_ = Kind::None;
    std::string text_;
    std::function<std::string()> fn_;
    tk::HolderPtr holder_;
};

// Tk options without their leading dash: {"bg", "black"}.
using ToolTipOptions = std::vector<std::pair<std::string, std::string>>;

class ToolTip {
public:
    struct Event {
        int x_root = 0;   // pointer position on the screen
        int y_root = 0;
    };

    ToolTip(std::string widget, ToolTipMsg msg = {}, double delay = 0.0, bool follow = true, double refresh = 1.0,
            int x_offset = 10, int y_offset = 10, bool enabled = true,
            ToolTipOptions parent_kwargs = {{"bg", "black"}, {"padx", "1"}, {"pady", "1"}},
            ToolTipOptions message_kwargs = {});
    // The form the users need: a widget, a text and whether it starts switched on.
    ToolTip(std::string widget, ToolTipMsg msg, bool enabled) : ToolTip(std::move(widget), std::move(msg), 0.0, true, 1.0, 10, 10, enabled) {}
    ~ToolTip();
    ToolTip(const ToolTip&) = delete;
    ToolTip& operator=(const ToolTip&) = delete;

    // Switches the tooltip on or off; switching it off while it is shown also withdraws it.
    // Only a boolean is taken: any other value is ignored.
    void set_enabled(bool enabled_flag);
    template <class T>
        requires(!std::same_as<std::remove_cvref_t<T>, bool>)
    void set_enabled(T&&) {}

    void on_enter(const Event& event);
    void on_leave();
    void _show();

    std::string window;        // the tooltip's top-level window
    std::string widget;
    tk::HolderPtr msgVar;
    ToolTipMsg msg;
    double delay;
    bool follow;
    double refresh;
    int x_offset, y_offset;
    std::atomic<bool> enabled;
    std::string status = "outside";   // "outside", "inside" or "visible"
    double last_moved = 0;
    std::string message;       // the message widget
    // Seconds for last_moved and the delay test; tests may replace it.
    std::function<double()> clock;

private:
    void schedule(double seconds);
    void cancelPending();
    void withdrawIfDisabled();

    axion::Lifetime alive_;
    std::string pending_;      // id of the one pending run
    tk::Command enterCmd_, leaveCmd_, showCmd_;
    std::vector<std::pair<std::string, std::string>> bindings_;   // sequence, script
};
