// Fixture of the GUI tests: a scripted operator answers every dialog, exceptions caught at
// command boundaries are recorded, and the windows a test made are destroyed after it.
#pragma once

#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/holder.hpp"
#include "toolkit/tk/test_hooks.hpp"
#include "toolkit/tk/tk.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        boxes = std::make_shared<dialogs::ScriptedService>();
        dialogs::set_service(boxes);
        tk::set_exception_reporter([this](const std::string& where, const std::string& what) {
            std::lock_guard<std::mutex> lk(m_);
            exceptions.push_back(where + ": " + what);
        });
        before_ = tk::eval({"winfo", "children", "."}).list();
    }
    void TearDown() override {
        tk::call({"grab", "release", "."});
        for (const auto& w : tk::eval({"winfo", "children", "."}).list()) {
            bool old = false;
            for (const auto& b : before_) old = old || b == w;
            if (!old) tk::call({"destroy", w});
        }
        gui::pump();
        tk::set_exception_reporter(nullptr);
        dialogs::set_service(nullptr);
        gui::detail::reopen_for_tests();
    }

    std::vector<std::string> caught() {
        std::lock_guard<std::mutex> lk(m_);
        return exceptions;
    }

    // Synthesises a whole click of mouse button 1 on a widget, as the server reports one: the
    // pointer enters, the button goes down, and it comes up with the button-1 mask in its state.
    // Without that mask Tk keeps the implicit grab of the press and sends the next click to this
    // widget whatever it was aimed at.
    // A widget is clicked once it is on the screen: pending geometry and mapping happen first.
    static void click(std::string w) {   // a copy: the click may destroy the widget that owns the path
        tk::call({"update", "idletasks"});
        tk::call({"event", "generate", w, "<Enter>"});
        tk::call({"event", "generate", w, "<ButtonPress-1>", "-x", 2, "-y", 2});
        tk::call({"event", "generate", w, "<ButtonRelease-1>", "-x", 2, "-y", 2, "-state", kButton1Mask});
        gui::pump();
    }
    static constexpr int kButton1Mask = 1 << 8;

    // The release of mouse button `button` (1 to 3) at (x, y) of `w`, with that button's mask in
    // its state as the server sends it, so Tk drops the implicit grab of the press.
    static void release(const std::string& w, int x, int y, int button = 1) {
        tk::call({"event", "generate", w, "<ButtonRelease-" + std::to_string(button) + ">", "-x", x, "-y", y,
                  "-state", 1 << (7 + button)});
    }

    // Two clicks of button 1 close together on `w`: one double click. Each call starts well apart
    // in time from the last, so two calls are never taken for one triple click.
    static void doubleClick(const std::string& w) {
        static long t = 100000;
        t += 10000;
        for (long dt : {0L, 100L}) {
            tk::call({"event", "generate", w, "<ButtonPress-1>", "-x", 2, "-y", 2, "-time", t + dt});
            release(w, 2, 2);
        }
        gui::pump();
    }

    // Runs `scenario` (which takes the focus where it needs it) until it ran with this
    // application still holding the keyboard focus at its end. Each test process has a display
    // of its own (gui_test_main), so this holds at the first run unless the display is shared
    // (AXION_TEST_DISPLAY=shared), where another process may take the focus at any moment.
    template <class F>
    static void whileFocused(F&& scenario) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            scenario();
            if (!tk::call({"focus"}).empty()) return;
        }
        FAIL() << "this test never held the keyboard focus";
    }

    // Gives `w` the keyboard focus and lets the focus events arrive.
    static void focusOn(const std::string& w) {
        tk::call({"focus", "-force", w});
        tk::update();
    }

    std::shared_ptr<dialogs::ScriptedService> boxes;
    std::vector<std::string> exceptions;

private:
    std::mutex m_;
    std::vector<std::string> before_;
};
