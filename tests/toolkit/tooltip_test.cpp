/*
 * Tests a ToolTip on a button by generating Tk events at it. The fixture swaps the tooltip's clock
 * for the field `now`, so whether a run shows the tip depends on how far the test has moved `now`,
 * not on real time. Each test makes a tip, generates Motion, Leave or ButtonPress events, then
 * pumps the event loop until the tip window's wm state changes. `pending` counts queued show runs,
 * and checks on status, geometry, message variable and `caught()` errors cover the rest.
 */
#include "toolkit/tooltip.hpp"

#include "widget_support.hpp"

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

class Tip : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        target = frame + ".target";
        tk::call({"button", target, "-text", "Save"});
        tk::call({"grid", target});
        // Processes pending Tk work so the grid placement takes effect before tests generate
        // events at the button.
        tk::update();
    }

    // A tooltip whose clock the test sets.
    std::unique_ptr<ToolTip> make(ToolTipMsg msg, double delay = 0.0, bool follow = true, double refresh = 1.0,
                                  bool enabled = true) {
        // The two 10s are the offsets from the pointer: a motion at root 500,300 places the tip at
        // +510+310, as the first test checks.
        auto t = std::make_unique<ToolTip>(target, std::move(msg), delay, follow, refresh, 10, 10, enabled);
        // The lambda captures `this`, so a tip must not outlive the fixture, and every later
        // change to `now` is seen at once.
        t->clock = [this] { return now; };
        return t;
    }
    void move(int x = 500, int y = 300) {
        // Placement follows the root coordinates; the local -x/-y stay fixed at 2,2.
        tk::call({"event", "generate", target, "<Motion>", "-x", 2, "-y", 2, "-rootx", x, "-rooty", y});
    }
    // A hidden tip is withdrawn, so any state other than "normal" counts as not shown.
    static bool shown(const ToolTip& t) { return tk::call({"wm", "state", t.window}) == "normal"; }
    // Pending runs of this tooltip.
    static int pending(const ToolTip& t) {
        int n = 0;
        // Scans every `after` id Tk holds; the first element of each id's info is its script, and
        // only scripts naming ttshow are counted.
        for (const auto& id : tk::eval({"after", "info"}).list()) {
            auto info = tk::eval({"after", "info", id}).list();
            if (!info.empty() && info[0].find("ttshow") != std::string::npos) ++n;
        }
        return n;
    }
    bool waitShown(const ToolTip& t, bool wanted = true) {
        return gui::pump_until([&] { return shown(t) == wanted; }, 3000ms);
    }

    std::string target;
    // The value only matters relative to itself; tests add to it to pass the delay.
    double now = 100.0;
};

TEST_F(Tip, ShowsNextToThePointer) {
    auto t = make("Save the log");
    EXPECT_FALSE(shown(*t));
    EXPECT_EQ(tk::call({"wm", "overrideredirect", t->window}), "1");
    EXPECT_EQ(tk::call({t->message, "cget", "-aspect"}), "1000");
    EXPECT_EQ(tk::call({t->window, "cget", "-bg"}), "black");
    move(500, 300);
    EXPECT_EQ(t->status, "inside");
    std::string geometry = tk::call({"wm", "geometry", t->window});
    EXPECT_EQ(geometry.substr(geometry.find('+')), "+510+310");
    // Moves the clock past the motion's time so the next run finds the delay elapsed.
    now += 0.001;
    ASSERT_TRUE(waitShown(*t));
    EXPECT_EQ(t->status, "visible");
    EXPECT_EQ(t->msgVar->get(), "Save the log");

    // Following the pointer: the shown tooltip moves without hiding.
    move(600, 400);
    EXPECT_TRUE(shown(*t));
    geometry = tk::call({"wm", "geometry", t->window});
    EXPECT_EQ(geometry.substr(geometry.find('+')), "+610+410");

    // Leave withdraws the tip immediately and leaves no run queued.
    tk::call({"event", "generate", target, "<Leave>"});
    EXPECT_FALSE(shown(*t));
    EXPECT_EQ(t->status, "outside");
    EXPECT_EQ(pending(*t), 0);
}

TEST_F(Tip, ARunBeforeTheDelayShowsNothingAndSchedulesNothing) {
    auto t = make("text", 0.2);
    move();
    EXPECT_EQ(pending(*t), 1);
    // The queued run fires with `now` unchanged, shows nothing and queues no follow-up.
    ASSERT_TRUE(gui::pump_until([&] { return pending(*t) == 0; }, 3000ms));
    EXPECT_FALSE(shown(*t));   // the clock did not move: not yet 0.2 s since the motion
    EXPECT_EQ(t->status, "inside");

    move();
    now += 0.3;
    ASSERT_TRUE(waitShown(*t));

    // Many motions keep a single pending run.
    for (int i = 0; i < 20; ++i) move(500 + i, 300);
    EXPECT_EQ(pending(*t), 1);
}

TEST_F(Tip, ButtonPressAndLeaveHideAlsoWhenDisabled) {
    auto t = make("text");
    move();
    now += 1;
    ASSERT_TRUE(waitShown(*t));
    tk::call({"event", "generate", target, "<ButtonPress-1>"});
    EXPECT_FALSE(shown(*t));
    move();
    now += 1;
    ASSERT_TRUE(waitShown(*t));

    t->enabled = false;   // the flag alone: shown while disabled, as before the withdraw has run
    tk::call({"event", "generate", target, "<Leave>"});
    EXPECT_FALSE(shown(*t));
    tk::call({"event", "generate", target, "<ButtonRelease-1>"});
}

TEST_F(Tip, SwitchingOnAndOff) {
    auto t = make("text", 0.0, true, 1.0, false);
    move();
    now += 1;
    gui::pump();
    EXPECT_FALSE(shown(*t));
    EXPECT_EQ(pending(*t), 0);

    // Only a real bool switches the flag: 1, nullptr and a string leave it false.
    t->set_enabled(1);
    t->set_enabled(nullptr);
    t->set_enabled(std::string("yes"));
    EXPECT_FALSE(t->enabled);
    t->set_enabled(true);
    EXPECT_TRUE(t->enabled);
    move();
    now += 1;
    ASSERT_TRUE(waitShown(*t));
    // A 0 is likewise ignored, so the tip stays enabled.
    t->set_enabled(0);
    EXPECT_TRUE(t->enabled);

    // Switched off from the polling thread while shown: it goes away.
    std::thread poller([&] { t->set_enabled(false); });
    poller.join();
    // The hide happens through the event loop, so the test waits for it rather than checking at
    // once.
    ASSERT_TRUE(waitShown(*t, false));
    EXPECT_EQ(pending(*t), 0);
    move();
    now += 1;
    gui::pump();
    EXPECT_FALSE(shown(*t));
}

TEST_F(Tip, WithoutFollowEveryMotionHidesItUntilTheNextRun) {
    auto t = make("text", 0.0, false);
    move();
    now += 1;
    ASSERT_TRUE(waitShown(*t));
    // Without follow, motion withdraws the tip but the status stays inside; the next run shows it
    // at 520+10, 320+10.
    move(520, 320);
    EXPECT_FALSE(shown(*t));
    EXPECT_EQ(t->status, "inside");
    now += 1;
    ASSERT_TRUE(waitShown(*t));
    std::string geometry = tk::call({"wm", "geometry", t->window});
    EXPECT_EQ(geometry.substr(geometry.find('+')), "+530+330");
}

TEST_F(Tip, AFunctionTextIsReadAtEveryRefresh) {
    auto source = tk::Holder::create(tk::Holder::Kind::Text, "Autosave: OFF");
    // A 0.02 s refresh makes the function be called again while shown, so a holder change appears
    // quickly.
    auto t = make([source] { return source->get(); }, 0.0, true, 0.02);
    move();
    now += 1;
    ASSERT_TRUE(waitShown(*t));
    EXPECT_EQ(t->msgVar->get(), "Autosave: OFF");
    source->set("Autosave: ON");
    ASSERT_TRUE(gui::pump_until([&] { return t->msgVar->get() == "Autosave: ON"; }, 3000ms));

    // Replacing `msg` with a plain string takes effect at the next refresh.
    t->msg = "fixed now";
    ASSERT_TRUE(gui::pump_until([&] { return t->msgVar->get() == "fixed now"; }, 3000ms));
}

TEST_F(Tip, AFailingTextFunctionEndsTheRun) {
    auto t = make([]() -> std::string { throw std::runtime_error("gone"); });
    move();
    now += 1;
    // The throw surfaces as a reported error; the run then withdraws nothing and queues nothing
    // further.
    ASSERT_TRUE(gui::pump_until([&] { return !caught().empty(); }, 3000ms));
    EXPECT_FALSE(shown(*t));
    EXPECT_EQ(pending(*t), 0);
    EXPECT_NE(caught()[0].find("Error: ToolTip `msg` must be a string or string returning function instead `msg` of type "),
              std::string::npos);
    EXPECT_NE(caught()[0].find(" was input"), std::string::npos);
}

TEST_F(Tip, TheWidgetsOwnHandlersKeepRunning) {
    std::vector<std::string> seen;
    // Records the first argument, which the binding scripts below set to the event sequence name.
    tk::Command own = tk::make_void_command([&](const std::vector<std::string>& w) { seen.push_back(w.at(0)); });
    for (const char* seq : {"<Enter>", "<Leave>", "<Motion>", "<ButtonPress>"})
        tk::call({"bind", target, seq, own.name() + " " + seq});
    {
        auto t = make("text");
        tk::call({"event", "generate", target, "<Enter>", "-rootx", 1, "-rooty", 1});
        move();
        tk::call({"event", "generate", target, "<ButtonPress-1>"});
        tk::call({"event", "generate", target, "<Leave>"});
        // The tooltip's handlers run alongside the button's own, which still see every event in
        // order.
        EXPECT_EQ(seen, (std::vector<std::string>{"<Enter>", "<Motion>", "<ButtonPress>", "<Leave>"}));
        EXPECT_EQ(t->status, "outside");
    }
    // Once the tooltip is gone its lines leave the bindings, and the widget's own stay.
    EXPECT_EQ(tk::call({"bind", target, "<Motion>"}), own.name() + " <Motion>");
    move();
    // Motion after the tooltip is destroyed raises no error from leftover bindings.
    EXPECT_TRUE(caught().empty());
}

// A tooltip that shows a holder's text shows it as Tcl holds it: the autosave switches' tooltips
// name their file as the operator chose it, whatever its characters, and follow the holder.
TEST_F(Tip, AHoldersTextIsShownWithEveryCharacter) {
    auto var = tk::Holder::create();
    const axion::SysText path("Autosaving log to: /tmp/\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B/"
                              "rep\xE2\x82\xAC" "rt.txt");
    var->set(path);
    auto t = make(ToolTipMsg::shownFrom(var), 0.0, true, 0.05);
    move();
    now += 0.001;
    ASSERT_TRUE(waitShown(*t));
    // Compared as SysText, so the holder's bytes must come through unchanged rather than
    // re-encoded.
    EXPECT_EQ(t->msgVar->get_sys(), path);
    var->set(axion::SysText("Autosaving log to: /tmp/\xC3\xA9.txt"));
    // Advances the clock so the next refresh reads the holder's new text.
    now += 1.0;
    ASSERT_TRUE(gui::pump_until(
        [&] { return t->msgVar->get_sys() == axion::SysText("Autosaving log to: /tmp/\xC3\xA9.txt"); }, 3000ms));
}
