#include "app/terminal/terminal_popup.hpp"

#include "foundation/utility.hpp"
#include "link/interface_link.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/tk.hpp"

#include <chrono>
#include <utility>

namespace {

// The handlers' console logging switch: off, so a failure while closing prints nothing.
const axion::Value kLogActive = 0;

// How long a new opening waits for the job of a window that is already gone to end.
constexpr std::chrono::milliseconds kPreviousJobWait{5000};

bool ask(const std::function<bool()>& predicate) { return predicate && predicate(); }

} // namespace

// One opening: its window, and whether the job it started still runs. Work queued for later
// (the job's end, the window's destruction) holds it only weakly, so a late report about an
// earlier opening finds nothing and does nothing.
struct axion_TerminalPopup::Session {
    std::shared_ptr<axion_TerminalWindow> window;
    bool running = false;
    bool closing = false;
};

axion_TerminalPopup::~axion_TerminalPopup() {
    if (session_) session_->window.reset();
}

void axion_TerminalPopup::setHooks(axion_TerminalHooks hooks) { hooks_ = std::move(hooks); }

axion_TerminalWindow* axion_TerminalPopup::window() const {
    if (!session_ || !session_->window || !session_->window->live()) return nullptr;
    return session_->window.get();
}

bool axion_TerminalPopup::polling() const { return session_ && session_->running; }

bool axion_TerminalPopup::waitForPreviousJob() {
    auto previous = session_;
    if (!previous || !previous->running) return true;
    // Its window is gone but its job has not said it ended: one job at a time, so ask it to end
    // and let the event loop run until it has.
    if (hooks_.requestStop) hooks_.requestStop();
    return gui::pump_until([previous] { return !previous->running; }, kPreviousJobWait);
}

void axion_TerminalPopup::open() {
    if (opening_) return;
    if (auto* w = window()) {
        // The open terminal keeps its results, statistics and polling: it only comes forward.
        w->raise();
        return;
    }
    opening_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{opening_};
    if (!waitForPreviousJob()) return;

    if (!hooks_.remoteButtons) hooks_.remoteButtons = std::make_shared<axion_RemoteButtons>();
    if (hooks_.resetTerminalState) hooks_.resetTerminalState();

    if (!ask(hooks_.controllerConnected)) {
        dialogs::showerror(axion_NO_CONTROLLER_TITLE, axion_NO_CONTROLLER_TEXT);
        return;
    }
    if (hooks_.reopenLink) {
        hooks_.reopenLink();
        // The main window may have been closed while the link was being opened.
        if (!tk::exists(root_)) return;
    }
    const int selected = hooks_.selectedInterface ? hooks_.selectedInterface() : 0;
    if (selected == interface_USB_SERIAL && !ask(hooks_.serialPortReady)) {
        dialogs::showerror(axion_LINK_NOT_READY_TITLE, axion_SERIAL_NOT_READY_TEXT);
        return;
    }
    if (selected == interface_ETHERNET && !ask(hooks_.socketReady)) {
        dialogs::showerror(axion_LINK_NOT_READY_TITLE, axion_ETHERNET_NOT_READY_TEXT);
        return;
    }

    auto session = std::make_shared<Session>();
    std::weak_ptr<Session> weak = session;
    axion_TerminalActions actions;
    actions.closeRequest = [this] { close(); };
    actions.openCharts = hooks_.openCharts;
    actions.saveLog = hooks_.saveLog;
    actions.saveGraphs = hooks_.saveGraphs;
    actions.saveStatistics = hooks_.saveStatistics;
    actions.updateStatistics = hooks_.updateStatistics;
    actions.statisticsInfo = hooks_.statisticsInfo;
    actions.toggleAutoSaveLog = hooks_.toggleAutoSaveLog;
    actions.toggleAutoSaveGraphs = hooks_.toggleAutoSaveGraphs;
    actions.destroyed = [weak, stop = hooks_.requestStop] {
        auto s = weak.lock();
        if (!s) return;
        // A window destroyed by anyone ends its job too.
        if (s->running && !s->closing && stop) stop();
        s->closing = s->running;
        // The window object owns the command running this: let it go once the event is over.
        try {
            gui::post([weak] {
                if (auto s2 = weak.lock()) s2->window.reset();
            });
        } catch (const std::exception&) {
        }
    };
    const axion_AutoSaveState logState = hooks_.autoSaveLogState ? hooks_.autoSaveLogState() : axion_AutoSaveState{};
    const axion_AutoSaveState graphsState =
        hooks_.autoSaveGraphsState ? hooks_.autoSaveGraphsState() : axion_AutoSaveState{};
    session->window = std::make_shared<axion_TerminalWindow>(root_, std::move(actions), hooks_.remoteButtons,
                                                             logState, graphsState);
    session_ = session;
    startJob(session);
}

void axion_TerminalPopup::startJob(const std::shared_ptr<Session>& session) {
    if (!hooks_.startPolling) return;
    std::weak_ptr<Session> weak = session;
    auto ended = [weak] {
        try {
            gui::post([weak] {
                auto s = weak.lock();
                if (!s) return;
                s->running = false;
                if (s->closing && s->window) s->window->destroy();
            });
        } catch (const std::exception&) {
            // The GUI has shut down: there is no window left to remove.
        }
    };
    auto view = std::make_shared<axion_TkTerminalView>(session->window, hooks_);
    session->running = true;
    try {
        hooks_.startPolling(view, ended);
    } catch (...) {
        // The window stays open without polling, and closes at once when asked.
        session->running = false;
    }
}

void axion_TerminalPopup::close() {
    auto s = session_;
    if (!s || !s->window || !s->window->live()) return;
    // Already asked to close: the window goes as soon as the job has ended.
    if (s->closing) return;
    if (ask(hooks_.hasUnsavedResult) &&
        !dialogs::askyesno(axion_UNSAVED_RESULTS_TITLE, axion_UNSAVED_RESULTS_TEXT, s->window->terminalPopup))
        return;
    try {
        if (hooks_.closeCharts) hooks_.closeCharts();
        if (!s->window || !s->window->live()) return;
        if (s->running) {
            if (hooks_.requestStop) hooks_.requestStop();
            s->closing = true;
        } else {
            // No job to take the window away: it goes now.
            s->window->destroy();
        }
    } catch (const std::exception&) {
        utility_except_print(kLogActive);
    }
}

axion_TerminalPopup& axion_terminal() {
    // Never destroyed: its window must not outlive the interpreter at exit.
    static auto* terminal = new axion_TerminalPopup(".");
    return *terminal;
}

void axion_OpenTerminalPopup() { axion_terminal().open(); }
void closeTerminalPopup() { axion_terminal().close(); }

// --- the view ------------------------------------------------------------------------------

axion_TkTerminalView::axion_TkTerminalView(std::weak_ptr<axion_TerminalWindow> window,
                                           const axion_TerminalHooks& hooks)
    : window_(std::move(window)),
      setControllerVersion_(hooks.setControllerVersion),
      markCurvesUnsaved_(hooks.markCurvesUnsaved),
      redrawCharts_(hooks.redrawCharts) {}

void axion_TkTerminalView::toWindow(std::function<void(axion_TerminalWindow&)> fn) {
    try {
        gui::post([w = window_, fn = std::move(fn)] {
            auto window = w.lock();
            if (window && window->live()) fn(*window);
        });
    } catch (const std::exception&) {
        // The GUI has shut down: nothing is left to show.
    }
}

void axion_TkTerminalView::showMessage(BoxKind kind, BoxParent parent, const std::string& title,
                                       const std::string& text) {
    try {
        gui::call([&] {
            std::string over;
            if (parent == BoxParent::Terminal) {
                auto window = window_.lock();
                if (window && window->live()) over = window->terminalPopup;
            }
            if (kind == BoxKind::Error)
                dialogs::showerror(title, text, over);
            else
                dialogs::showwarning(title, text, over);
        });
    } catch (const std::exception&) {
        // The GUI has shut down: the box can no longer be shown.
    }
}

void axion_TkTerminalView::destroyWindow() {
    toWindow([](axion_TerminalWindow& w) { w.destroy(); });
}

void axion_TkTerminalView::setControllerVersion(const std::string& version) {
    if (!setControllerVersion_) return;
    try {
        gui::post([fn = setControllerVersion_, version] { fn(version); });
    } catch (const std::exception&) {
    }
}

void axion_TkTerminalView::appendLogLine(const std::string& line, const std::string& tag) {
    toWindow([line, tag](axion_TerminalWindow& w) { w.appendLogLine(line, tag); });
}

void axion_TkTerminalView::armSaveButtons(bool statisticsToo) {
    toWindow([statisticsToo](axion_TerminalWindow& w) { w.armSaveButtons(statisticsToo); });
}

void axion_TkTerminalView::setLamps(axion_LampBank bank, const std::vector<const char*>& colours) {
    toWindow([bank, colours](axion_TerminalWindow& w) { w.setLamps(bank, colours); });
}

void axion_TkTerminalView::showStopLatch() {
    toWindow([](axion_TerminalWindow& w) { w.showStopLatch(); });
}

void axion_TkTerminalView::setStatusLine(const std::string& text) {
    toWindow([text](axion_TerminalWindow& w) { w.setStatusLine(text); });
}

void axion_TkTerminalView::showStatistics(const axion_StatisticsTexts& texts) {
    toWindow([texts](axion_TerminalWindow& w) { w.showStatistics(texts); });
}

void axion_TkTerminalView::markCurvesUnsaved() {
    if (!markCurvesUnsaved_) return;
    toWindow([fn = markCurvesUnsaved_](axion_TerminalWindow&) { fn(); });
}

void axion_TkTerminalView::redrawCharts(int resultIndex, const std::string& resultLine) {
    if (!redrawCharts_) return;
    toWindow([fn = redrawCharts_, resultIndex, resultLine](axion_TerminalWindow&) { fn(resultIndex, resultLine); });
}
