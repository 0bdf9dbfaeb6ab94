#include "support/gui_fixture.hpp"

#include "foundation/tracked_mutex.hpp"
#include "foundation/worker.hpp"
#include "support/real_click.hpp"
#include "support/scratch.hpp"
#include "support/tk_dialogs.hpp"
#include "toolkit/tk/test_hooks.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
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
    EXPECT_EQ(tk::utf8_to_latin1(tk::latin1_to_utf8(bytes)), bytes);
    EXPECT_EQ(tk::utf8_to_latin1("\xE2\x82\xAC"), "?");   // a character beyond Latin-1
}

// Paths take the system's road: Tcl's file commands find a file named beyond Latin-1 (é, the
// euro sign, Cyrillic letters) by the path C++ holds, and a path Tcl builds comes back as the
// same bytes. The controller texts' road would give Tcl a name twice encoded, and back "?".
TEST_F(Bridge, PathsReachTclAndComeBackAsTheFileSystemNamesThem) {
    testsupport::Scratch dir("axion_sys");
    const std::string folder = "R\xC3\xA9sultats \xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B";
    const std::string name = "rep\xE2\x82\xAC" "rt \xC3\xBC.txt";
    std::filesystem::create_directories(dir.path() / folder);
    const std::filesystem::path file = dir.path() / folder / name;
    std::ofstream(file) << "12345";

    EXPECT_EQ(tk::call({"file", "size", file}), "5");
    EXPECT_EQ(tk::call({"file", "exists", axion::SysText(file)}), "1");
    EXPECT_EQ(tk::call_sys({"file", "join", dir.path(), axion::SysText(folder), axion::SysText(name)}),
              axion::SysText(file));
    EXPECT_EQ(tk::call_sys({"lindex", tk::eval({"glob", "-directory", dir.path() / folder, "*"}), 0}).bytes(),
              file.native());

    auto h = tk::Holder::create();
    h->set(axion::SysText(file));
    EXPECT_EQ(h->get_sys(), axion::SysText(file));
    EXPECT_EQ(h->get_utf8(), file.native());   // Tcl holds the characters themselves (UTF-8 here)

    // A Tcl error names the file as the file system has it.
    try {
        tk::call({"open", dir.path() / folder / "\xE2\x82\xAC-none"});
        FAIL() << "opened";
    } catch (const tk::TclError& e) {
        EXPECT_NE(std::string(e.what()).find("\xE2\x82\xAC-none"), std::string::npos) << e.what();
    }
    // A controller text quoted in a system message keeps its characters; its NUL padding goes.
    EXPECT_EQ(axion::SysText::from_latin1(std::string("Vis \xE9\0\0", 7)).bytes(), "Vis \xC3\xA9");
}

// Under a system encoding that cannot carry a character of the name the operator chose, the
// name is refused with a box and counts as cancelled: it would name another file (the euro sign
// becoming "?"), which a save would overwrite.
TEST_F(Bridge, AFileNameTheSystemEncodingCannotCarryIsRefused) {
    testsupport::TkDialogs tkDialogs;
    const std::string was = tk::call({"encoding", "system"});
    tk::call({"encoding", "system", "iso8859-1"});
    tkDialogs.answerUtf8("/tmp/rep\xE2\x82\xAC" "rt.txt");
    const auto refused = dialogs::asksaveasfilename({});
    tkDialogs.answerUtf8("/tmp/r\xC3\xA9sum\xC3\xA9.txt");
    const auto latin1 = dialogs::asksaveasfilename({});
    EXPECT_THROW(tk::utf8_to_sys("\xE2\x82\xAC"), tk::TclError);
    tk::call({"encoding", "system", was});
    EXPECT_FALSE(refused.has_value());
    ASSERT_EQ(tkDialogs.boxes().size(), 1u);
    EXPECT_NE(tkDialogs.boxes()[0].find("rep\xE2\x82\xAC" "rt.txt"), std::string::npos) << tkDialogs.boxes()[0];
    // Within that encoding a name goes as its bytes there.
    ASSERT_TRUE(latin1.has_value());
    EXPECT_EQ(latin1->bytes(), "/tmp/r\xE9sum\xE9.txt");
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

TEST_F(Bridge, AnIntegerHolderReadsWholeDecimalsOnlyWithinTheExactRange) {
    auto h = tk::Holder::create(tk::Holder::Kind::Int);
    const std::vector<std::pair<const char*, long long>> whole = {{"3.0", 3}, {"-7.0", -7}, {"502", 502}};
    for (const auto& [text, n] : whole) {
        h->set(text);
        EXPECT_EQ(h->get_int(), n) << text;
    }
    // Beyond what a long long holds, or not a whole number: no integer (never a wrapped one).
    for (const char* text : {"1e300", "-1e300", "-9223372036854775808.0", "1e16", "2.5", "inf", "nan"}) {
        h->set(text);
        EXPECT_THROW(h->get_int(), tk::TclError) << text;
    }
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

// Tk's own waits (a new window being mapped, here) serve window events only, through a filter
// that holds back every other window's: a box opened in there never paints and takes no click.
// Work queued by a worker waits for the full event loop, where the operator can answer it.
TEST_F(Bridge, ABoxQueuedWhileAWindowIsBeingMappedIsAnsweredByAClick) {
    dialogs::set_service(nullptr);   // the real boxes
    testsupport::BoxClicker clicker(".");
    std::atomic<bool> done{false};
    axion::Worker worker("box worker");
    worker.start([&](const axion::StopToken&) {
        dialogs::showwarning("Polling", "The controller has restarted.");
        done = true;
    });
    for (int i = 0; i < 10000 && gui::detail::queued_for_tests() == 0; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(gui::detail::queued_for_tests(), 1u);

    const std::string top = tk::child_path(".", "mapped");
    tk::call({"toplevel", top});
    tk::call({"update", "idletasks"});   // maps the window and waits for the server to say so
    EXPECT_EQ(tk::call({"winfo", "ismapped", top}), "1");
    EXPECT_FALSE(tk::exists(clicker.box())) << "the box was opened inside Tk's wait for the map";
    EXPECT_FALSE(done);

    ASSERT_TRUE(gui::pump_until([&] { return done.load(); }, 30s));
    EXPECT_GE(clicker.clicks, 1);
    EXPECT_FALSE(clicker.rescued) << "no click reached the box";
    worker.stop_and_wait();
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

namespace {

// Runs `fn` on a new thread while the GUI thread keeps pumping, and returns what it threw.
std::string thrownOnAWorker(const std::function<void()>& fn) {
    std::atomic<bool> done{false};
    std::string what = "nothing thrown";
    std::thread worker([&] {
        try {
            fn();
        } catch (const tk::WrongThread& e) {
            what = std::string("WrongThread: ") + e.what();
        } catch (const gui::LockHeldError& e) {
            what = std::string("LockHeldError: ") + e.what();
        } catch (const gui::BridgeClosed& e) {
            what = std::string("BridgeClosed: ") + e.what();
        } catch (const std::exception& e) {
            what = std::string("other: ") + e.what();
        }
        done = true;
    });
    EXPECT_TRUE(gui::pump_until([&] { return done.load(); }));
    worker.join();
    return what;
}

template <class F>
concept CallableOnTheGuiThread = requires(F f) { gui::call(f); };

} // namespace

// Results cross to workers as C++ values: a Tcl object's reference count is not thread-safe.
static_assert(CallableOnTheGuiThread<std::string (*)()>);
static_assert(!CallableOnTheGuiThread<tk::Obj (*)()>);
static_assert(!CallableOnTheGuiThread<tk::Args (*)()>);

TEST_F(Bridge, TclUsedFromAWorkerThrows) {
    tk::Obj made = tk::eval({"list", "a", "b"});
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"call", [] { tk::call({"set", "tcl_version"}); }},
        {"script", [] { tk::eval_script("set ::x 1"); }},
        {"command", [] { tk::make_void_command([](const std::vector<std::string>&) {}); }},
        {"text object", [] { tk::Arg a("x"); }},
        {"number object", [] { tk::Arg a(5); }},
        {"object copy", [&made] { tk::Obj copy(made); }},
        {"object read", [&made] { made.str(); }},
        {"variable", [] { tk::get_var("tcl_version"); }},
    };
    for (const auto& [name, fn] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(thrownOnAWorker(fn).rfind("WrongThread:", 0), 0u) << thrownOnAWorker(fn);
    }
    EXPECT_EQ(tk::call({"info", "exists", "::x"}), "0");   // the script never ran
    EXPECT_EQ(made.list(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Bridge, AWorkerHoldingATrackedLockMayNotWaitForTheGuiThread) {
    axion::tracked_mutex storeLock;
    std::atomic<int> ran{0};
    EXPECT_EQ(thrownOnAWorker([&] {
                  std::lock_guard<axion::tracked_mutex> lk(storeLock);
                  gui::call([&] { ++ran; });
              }).rfind("LockHeldError:", 0),
              0u);
    EXPECT_EQ(thrownOnAWorker([&] {
                  std::unique_lock<axion::tracked_mutex> lk(storeLock);
                  dialogs::showinfo("Upload", "Done");
              }).rfind("LockHeldError:", 0),
              0u);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(boxes->shown().empty());
    // Let go first, and the same calls go through; posting needs no wait, so no lock rule.
    EXPECT_EQ(thrownOnAWorker([&] {
                  {
                      std::lock_guard<axion::tracked_mutex> lk(storeLock);
                      gui::post([&] { ++ran; });
                  }
                  gui::call([&] { ++ran; });
              }),
              "nothing thrown");
    EXPECT_EQ(ran, 2);
}

// A command's handle let go on a worker that holds a lock: the worker does not wait for the GUI
// thread (that could deadlock, and a destructor must not throw LockHeldError); the deletion is
// posted, and a call arriving before it runs does nothing.
TEST_F(Bridge, ACommandLetGoOnAWorkerHoldingALockGoesLaterAndDoesNothingMeanwhile) {
    axion::tracked_mutex storeLock;
    int ran = 0;
    auto cmd = std::make_unique<tk::Command>(tk::make_void_command([&](const std::vector<std::string>&) { ++ran; }));
    const std::string name = cmd->name();
    std::thread worker([&] {
        std::lock_guard<axion::tracked_mutex> lk(storeLock);
        cmd.reset();
    });
    worker.join();   // no event loop turning: the worker never waited for one
    EXPECT_EQ(tk::call({"info", "commands", name}), name);
    tk::call({name});
    EXPECT_EQ(ran, 0);
    gui::pump();
    EXPECT_EQ(tk::call({"info", "commands", name}), "");
}

// The GUI thread may take a lock, but never start a nested event loop while it holds one: work
// run in that loop (another thread's call, a handler) might need the same lock.
TEST_F(Bridge, TheGuiThreadHoldingATrackedLockMayNotStartANestedEventLoop) {
    axion::tracked_mutex storeLock;
    int ran = 0;
    gui::post([&] { ++ran; });
    axion::Worker worker("sleeper");
    worker.start([](const axion::StopToken& stop) { stop.sleep_for(std::chrono::hours(1)); });
    {
        std::lock_guard<axion::tracked_mutex> lk(storeLock);
        const std::vector<std::pair<const char*, std::function<void()>>> loops = {
            {"pump", [] { gui::pump(); }},
            {"pump_until", [] { gui::pump_until([] { return false; }, 10ms); }},
            {"update", [] { tk::update(); }},
            {"box", [] { dialogs::showinfo("Upload", "Done"); }},
            {"box naming a file", [] { dialogs::showerror("Save", axion::SysText("/tmp/r\xc3\xa9sultats.txt")); }},
            {"box quoting typed text", [] { dialogs::showerror_utf8("Error", "Prog \xce\xa9"); }},
            {"question", [] { dialogs::askyesno("Upload", "Upload now?"); }},
            {"input", [] { dialogs::askstring("Passcode", "Passcode:"); }},
            {"save file", [] { dialogs::asksaveasfilename({}); }},
            {"open file", [] { dialogs::askopenfilename({}); }},
            {"stop", [&] { gui::stop(worker); }},
        };
        for (const auto& [name, loop] : loops) EXPECT_THROW(loop(), gui::LockHeldError) << name;
    }
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(boxes->shown().empty());
    // The refused stop was still asked for: the worker ends on its own.
    EXPECT_TRUE(gui::pump_until([&] { return worker.done(); }));
    // Once it lets go, the same loops run.
    gui::stop(worker);
    EXPECT_TRUE(worker.done());
    gui::pump();
    EXPECT_EQ(ran, 1);
    dialogs::showinfo("Upload", "Done");
    EXPECT_EQ(boxes->shown().size(), 1u);
}

TEST_F(Bridge, ShutdownFailsTheCallsStillQueuedAndRefusesNewWork) {
    // Two workers queue calls while the GUI thread runs no events, as when the loop has ended.
    auto token = std::make_shared<int>(0);
    std::atomic<int> failed{0};
    std::atomic<bool> ranAny{false};
    std::vector<std::chrono::steady_clock::time_point> failedAt(2);
    std::atomic<int> queued{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i)
        workers.emplace_back([&, i] {
            gui::post([&, token] { ranAny = true; });
            ++queued;
            try {
                gui::call([&, token] { ranAny = true; });
            } catch (const gui::BridgeClosed&) {
                failedAt[static_cast<std::size_t>(i)] = std::chrono::steady_clock::now();
                ++failed;
            }
        });
    while (queued < 2) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);   // both calls are queued and waiting
    EXPECT_GT(token.use_count(), 1);
    const auto closedAt = std::chrono::steady_clock::now();
    gui::shutdown();
    for (auto& w : workers) w.join();
    EXPECT_EQ(failed, 2);
    for (auto t : failedAt) EXPECT_LT(t - closedAt, 1s);   // at once; generous for a loaded machine
    EXPECT_EQ(token.use_count(), 1);                        // no closure kept
    gui::pump();
    EXPECT_FALSE(ranAny);

    // From then on both fail at once.
    EXPECT_EQ(thrownOnAWorker([] { gui::call([] { return 1; }); }), "BridgeClosed: the GUI has closed");
    EXPECT_EQ(thrownOnAWorker([] { gui::post([] {}); }), "BridgeClosed: the GUI has closed");
    EXPECT_THROW(gui::post([] {}), gui::BridgeClosed);
    EXPECT_EQ(gui::call([] { return 7; }), 7);   // on the GUI thread a call waits for nobody
}

TEST_F(Bridge, AnExceptionInPostedWorkReachesStandardError) {
    tk::set_exception_reporter(nullptr);   // the tool's own reporter
    testing::internal::CaptureStderr();
    gui::post([] { throw std::runtime_error("progress window gone"); });
    gui::pump();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("gui::post: progress window gone"), std::string::npos);
}

TEST_F(Bridge, AWorkersFailureIsShownInABoxWhileTheGuiLivesAndOnStandardErrorAfter) {
    {
        axion::Worker w("Upload");
        w.start([](const axion::StopToken&) { throw std::runtime_error("no reply from the controller"); });
        ASSERT_TRUE(gui::pump_until([&] { return w.done(); }));
    }
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->kind, "error");
    EXPECT_EQ(boxes->last()->text, "Upload: no reply from the controller");

    gui::shutdown();
    boxes->clear();
    testing::internal::CaptureStderr();
    {
        axion::Worker w("Polling");
        w.start([](const axion::StopToken&) { throw std::runtime_error("link lost"); });
        while (!w.done()) std::this_thread::sleep_for(1ms);
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Polling: link lost"), std::string::npos);
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(Bridge, StoppingAWorkerOnTheGuiThreadServesTheCallsItWaitsIn) {
    // A bare join here would wait for a worker that waits for us.
    std::atomic<int> calls{0};
    auto w = std::make_unique<axion::Worker>("poller");
    w->start([&](const axion::StopToken& stop) {
        while (!stop.stop_requested()) gui::call([&] { ++calls; });
        gui::call([&] { ++calls; });   // its last update, after the stop request
    });
    ASSERT_TRUE(gui::pump_until([&] { return calls > 10; }));
    gui::stop(*w);
    EXPECT_TRUE(w->done());
    const int seen = calls;

    // Its owner going away stops it the same way.
    w->start([&](const axion::StopToken& stop) {
        while (!stop.stop_requested()) gui::call([&] { ++calls; });
        dialogs::showinfo("Polling", "Stopped");
    });
    ASSERT_TRUE(gui::pump_until([&] { return calls > seen + 10; }));
    w.reset();
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->text, "Stopped");

    // Stopped from work another worker runs on the GUI thread, it is served all the same.
    axion::Worker poller("poller");
    poller.start([&](const axion::StopToken& stop) {
        while (!stop.stop_requested()) gui::call([&] { ++calls; });
    });
    std::atomic<bool> stopped{false};
    std::thread transfer([&] { gui::call([&] { gui::stop(poller); }); stopped = true; });
    ASSERT_TRUE(gui::pump_until([&] { return stopped.load(); }));
    transfer.join();
    EXPECT_TRUE(poller.done());
}

TEST_F(Bridge, WhileOneWorkersCallWaitsOtherThreadsWorkWaitsItsTurn) {
    // A box raised for one worker (here a wait for a variable) must not run another worker's
    // updates inside its own wait: they run after it, in their order.
    std::vector<std::string> order;
    std::atomic<bool> aWaits{false};
    std::thread a([&] {
        gui::call([&] {
            order.push_back("a waits");
            aWaits = true;
            tk::call({"after", 200, "set", "::axion_test_answer", "1"});
            tk::call({"vwait", "::axion_test_answer"});
            order.push_back("a answered");
        });
    });
    std::thread b([&] {
        while (!aWaits) std::this_thread::sleep_for(1ms);
        gui::post([&] { order.push_back("b 1"); });
        gui::post([&] { order.push_back("b 2"); });
    });
    ASSERT_TRUE(gui::pump_until([&] { return order.size() == 4; }));
    a.join();
    b.join();
    EXPECT_EQ(order, (std::vector<std::string>{"a waits", "a answered", "b 1", "b 2"}));
    tk::call({"unset", "::axion_test_answer"});
}

TEST_F(Bridge, AHolderReleasesItsVariableWhenItGoes) {
    auto onGui = tk::Holder::create(tk::Holder::Kind::Text, "x");
    const std::string a = onGui->name();
    onGui.reset();
    EXPECT_EQ(tk::call({"info", "exists", a}), "0");

    // The last owner may be a worker.
    auto held = tk::Holder::create(tk::Holder::Kind::Int);
    const std::string b = held->name();
    EXPECT_EQ(thrownOnAWorker([h = std::move(held)]() mutable { h.reset(); }), "nothing thrown");
    ASSERT_TRUE(gui::pump_until([&] { return tk::call({"info", "exists", b}) == "0"; }));
}
