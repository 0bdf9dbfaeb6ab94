#include "support/gui_fixture.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;

class Bridge : public GuiTest {};

TEST_F(Bridge, PostedUpdatesFromAWorkerArriveInOrder) {
    auto seen = std::make_shared<std::vector<int>>();
    std::thread worker([seen] {
        for (int i = 0; i < 1000; ++i) gui::post([seen, i] { seen->push_back(i); });
    });
    worker.join();
    ASSERT_TRUE(gui::pump_until([&] { return seen->size() == 1000; }));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ((*seen)[static_cast<std::size_t>(i)], i);
}

TEST_F(Bridge, CallReturnsWhatTheGuiThreadComputed) {
    auto gui_id = std::this_thread::get_id();
    std::atomic<bool> done{false};
    std::string result;
    bool ran_on_gui = false;
    std::thread worker([&] {
        result = gui::call([&] {
            ran_on_gui = std::this_thread::get_id() == gui_id;
            return tk::call({"string", "toupper", "abc"});
        });
        done = true;
    });
    ASSERT_TRUE(gui::pump_until([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(ran_on_gui);
    EXPECT_EQ(result, "ABC");
}

TEST_F(Bridge, CallRethrowsTheGuiThreadsFailureInTheWorker) {
    std::atomic<bool> done{false};
    std::string what;
    std::thread worker([&] {
        try {
            gui::call([] { return tk::call({"no_such_command_here"}); });
        } catch (const tk::TclError& e) {
            what = e.what();
        }
        done = true;
    });
    ASSERT_TRUE(gui::pump_until([&] { return done.load(); }));
    worker.join();
    EXPECT_NE(what.find("no_such_command_here"), std::string::npos);
}

TEST_F(Bridge, OutsideTextIsNeverEvaluated) {
    const std::string nasty = "[exit] $x {";
    auto h = tk::Holder::create();
    h->set(nasty);
    std::string lbl = tk::child_path(".", "lbl");
    tk::call({"label", lbl, "-textvariable", h->name()});
    EXPECT_EQ(h->get(), nasty);
    EXPECT_EQ(tk::call({lbl, "cget", "-text"}), nasty);
    tk::call({lbl, "configure", "-text", nasty});
    EXPECT_EQ(tk::call({lbl, "cget", "-text"}), nasty);
}

TEST_F(Bridge, BytesSurviveTheRoundTripThroughTcl) {
    std::string bytes("A\0B\xE9\xFF", 5);
    auto h = tk::Holder::create();
    h->set(bytes);
    EXPECT_EQ(h->get(), bytes);
    EXPECT_EQ(tk::from_utf8(tk::to_utf8(bytes)), bytes);
    EXPECT_EQ(tk::from_utf8("\xE2\x82\xAC"), "?");   // a character beyond Latin-1
}

TEST_F(Bridge, HoldersWorkFromAWorkerThread) {
    auto h = tk::Holder::create(tk::Holder::Kind::Int);
    EXPECT_EQ(h->get_int(), 0);
    std::atomic<bool> done{false};
    long long read_back = -1;
    std::thread worker([&] {
        h->set(42);
        read_back = h->get_int();
        done = true;
    });
    ASSERT_TRUE(gui::pump_until([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(read_back, 42);
    EXPECT_EQ(h->get(), "42");
    h->set("x");
    EXPECT_THROW(h->get_int(), tk::TclError);
}

TEST_F(Bridge, AnExceptionInACommandLeavesTheEventLoopRunning) {
    int after = 0;
    tk::Command bad = tk::make_void_command([](const std::vector<std::string>&) { throw std::runtime_error("boom"); });
    tk::Command good = tk::make_void_command([&](const std::vector<std::string>&) { ++after; });
    std::string btn = tk::child_path(".", "btn");
    tk::call({"button", btn, "-command", bad.name()});
    EXPECT_NO_THROW(tk::call({btn, "invoke"}));
    tk::call({"after", "idle", good.name()});
    ASSERT_TRUE(gui::pump_until([&] { return after == 1; }));
    auto errs = caught();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_NE(errs[0].find("boom"), std::string::npos);
}

TEST_F(Bridge, CommandsReceiveTheirWordsAndReturnAResult) {
    tk::Command join = tk::make_command([](const std::vector<std::string>& w) {
        std::string r;
        for (const auto& s : w) r += "<" + s + ">";
        return r;
    });
    EXPECT_EQ(tk::call({join.name(), "a b", "[c]", ""}), "<a b><[c]><>");
}

TEST_F(Bridge, ScriptedOperatorAnswersAndRecordsBoxes) {
    boxes->push_answer("no");
    boxes->push_input(std::string("1234"));
    EXPECT_FALSE(dialogs::askyesno("Question", "Go on?"));
    EXPECT_TRUE(dialogs::askyesno("Question", "Again?"));   // default answer
    dialogs::showerror("ERROR", "Bad value");
    EXPECT_EQ(dialogs::askstring("Passcode Lock", "Enter:", true), std::optional<std::string>("1234"));
    EXPECT_EQ(dialogs::askstring("Passcode Lock", "Enter:", true), std::nullopt);
    auto shown = boxes->shown();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].answer, "no");
    EXPECT_EQ(shown[2].kind, "error");
    EXPECT_EQ(shown[2].title, "ERROR");
    EXPECT_EQ(shown[2].text, "Bad value");
    EXPECT_EQ(shown[3].kind, "input");
}

TEST_F(Bridge, BoxesRaisedByAWorkerWaitForTheOperatorOnTheGuiThread) {
    std::atomic<bool> done{false};
    bool answer = false;
    std::thread worker([&] {
        answer = dialogs::askokcancel("Upload", "Upload now?");
        done = true;
    });
    ASSERT_TRUE(gui::pump_until([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(answer);
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->title, "Upload");
}

TEST_F(Bridge, ACommandMayDeleteItselfWhileItRuns) {
    // A Close button's handler that destroys the object owning the command: the handler's own
    // state and the command's name must stay valid until the handler has returned.
    auto owner = std::make_unique<tk::Command>();
    std::string name;
    *owner = tk::make_void_command(
        [&owner, tag = std::string(64, 'x')](const std::vector<std::string>&) {
            owner.reset();
            throw std::runtime_error(tag);
        },
        "selfclose");
    name = owner->name();
    std::string btn = tk::child_path(".", "btn");
    tk::call({"button", btn, "-command", name});
    EXPECT_NO_THROW(tk::call({btn, "invoke"}));
    EXPECT_FALSE(owner);
    auto errs = caught();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0], name + ": " + std::string(64, 'x'));
    EXPECT_THROW(tk::call({name}), tk::TclError);   // gone once it returned
}

TEST_F(Bridge, AnInputDialogTakenAwayWithItsOwnerAnswersCancelled) {
    // The real entry dialog over a popup that is closed under it: whoever waits for the answer
    // (a worker, through gui::call) must get one.
    using Words = std::vector<std::string>;
    std::string owner = tk::child_path(".", "owner");
    tk::call({"toplevel", owner});
    const Words before = tk::eval({"info", "vars", "::axion::var::*"}).list();
    tk::Command closeOwner = tk::make_void_command([&](const Words&) {
        if (tk::exists(owner)) tk::call({"destroy", owner});
    });
    // Should the dialog not notice, its holders are answered later, so the test fails instead
    // of waiting for ever.
    tk::Command rescue = tk::make_void_command([&](const Words&) {
        for (const auto& v : tk::eval({"info", "vars", "::axion::var::*"}).list())
            if (std::find(before.begin(), before.end(), v) == before.end()) tk::call({"set", v, "cancel"});
    });
    tk::call({"after", 100, closeOwner.name()});
    const std::string rescueId = tk::call({"after", 3000, rescue.name()});

    const auto start = std::chrono::steady_clock::now();
    std::optional<std::string> answer = std::string("not answered");
    EXPECT_NO_THROW(answer = dialogs::TkService().ask_string("Passcode Lock", "Enter:", true, owner));
    tk::call({"after", "cancel", rescueId});
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(tk::call({"grab", "current"}), "");

    // Answered as usual, the dialog still gives the text typed.
    tk::Command typeAndOk = tk::make_void_command([&](const Words&) {
        for (const auto& top : tk::eval({"winfo", "children", "."}).list()) {
            if (top.find("askstring") == std::string::npos) continue;
            tk::call({top + ".entry", "insert", 0, "[exit] 42"});
            tk::call({top + ".buttons.ok", "invoke"});
        }
    });
    const std::string answerId = tk::call({"after", 100, typeAndOk.name()});
    const std::string rescueAgain = tk::call({"after", 3000, rescue.name()});
    EXPECT_EQ(dialogs::TkService().ask_string("Passcode Lock", "Enter:", true, ""), std::optional<std::string>("[exit] 42"));
    tk::call({"after", "cancel", answerId});
    tk::call({"after", "cancel", rescueAgain});
}
