#include "app/terminal/terminal_install.hpp"

#include "app/terminal/terminal_popup.hpp"
#include "app/transfer/axion_connection.hpp"
#include "app/transfer/axion_request.hpp"
#include "app/window/axion_main_window.hpp"
#include "charts/curve_buffers.hpp"
#include "charts/graphs_window.hpp"
#include "charts/result_file_system.hpp"
#include "foundation/shown_text.hpp"
#include "foundation/utility.hpp"
#include "foundation/worker.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/tk.hpp"

#include <memory>
#include <stop_token>

namespace {

struct TerminalServices {
    axion_Statistics statistics;
    axion_ResultLists lists{axion_Curves};
    charts_PosixFileSystem fs;
    axion_ResultFiles files{fs, lists};
    axion_DialogFilesUi ui;
    axion_DialogFilesUi graphsUi{axion_DialogFilesUi::Opener::Graphs};   // for the graphs window's controls
    axion_RemoteButtons remote;
    std::atomic<bool> remoteWarningPending{true};
    axion::Worker worker{"polling"};
    axion::Worker reopener{"link reopening"};   // OPEN TERMINAL's reopening of a closed link
    std::shared_ptr<std::stop_source> close;   // the running job's close request; GUI thread only
    unsigned runs = 0;   // GUI thread only
};

// Never destroyed: the worker is stopped by the orderly exit before the interpreter goes, and
// nothing here may be torn down under a worker that is still reporting.
TerminalServices& services() {
    static auto* s = new TerminalServices;
    return *s;
}

std::string terminalPath() {
    auto* w = axion_terminal().window();
    return w ? w->terminalPopup : std::string();
}

bool graphsOpen() { return !axion_ChartsPopup.empty() && tk::exists(axion_ChartsPopup); }

axion_AutoSaveState shown(const charts_AutosaveState& s) { return {s.on, s.path}; }

// The longest OPEN TERMINAL waits for a closed link to be opened again (a connect has its own,
// shorter time-out); past it the attempt is cut short.
constexpr std::chrono::milliseconds kReopenWait{30000};

} // namespace

axion_Statistics& axion_TerminalStatistics() { return services().statistics; }
axion_ResultLists& axion_TerminalResults() { return services().lists; }
axion_ResultFiles& axion_TerminalFiles() { return services().files; }

charts_SaveChoice axion_DialogFilesUi::askSaveFile(const charts_SaveDialog& dialog) {
    dialogs::FileRequest req;
    req.title = dialog.title;
    req.defaultextension = dialog.defaultExtension;
    req.filetypes = {{dialog.typeLabel, std::string("*") + dialog.typePattern}};
    req.parent = gui::call([graphs = opener_ == Opener::Graphs] {
        return graphs && graphsOpen() ? axion_ChartsPopup : terminalPath();
    });
    // The path as the file system names it: the engine writes to exactly this name.
    dialogs::FileAnswer chosen = dialogs::choose_save_file(req);
    if (!chosen.path || chosen.path->empty()) return {std::nullopt, chosen.refused};
    return {std::move(chosen.path), false};
}

void axion_DialogFilesUi::showBox(const charts_Box& box) {
    auto show = [box, graphs = opener_ == Opener::Graphs] {
        std::string parent = terminalPath();
        if ((graphs || box.parent == charts_BoxParent::GraphsOrTerminal) && graphsOpen()) parent = axion_ChartsPopup;
        switch (box.icon) {
        case charts_BoxIcon::Info: dialogs::showinfo(box.title, box.text, parent); break;
        case charts_BoxIcon::Warning: dialogs::showwarning(box.title, box.text, parent); break;
        case charts_BoxIcon::Error: dialogs::showerror(box.title, box.text, parent); break;
        }
    };
    // The window paths are the GUI thread's: a box for the polling thread is raised there.
    gui::call(show);
}

void axion_UninstallTerminal() {
    services().reopener.stop_and_wait();
    services().worker.stop_and_wait();
}

void axion_InstallTerminal(axion_MainWindow& win) {
    TerminalServices& s = services();
    interface_Link& link = win.axion_InterfGui->link();
    mb_MbClass& mb = win.axion_MbObj;
    progs_ProgGui* page = win.axion_ProgGui.get();

    axion_SetGraphsWindowLinks({win.axion_Root, terminalPath, [&s] { s.files.axion_SaveChartsAsCsv(s.graphsUi); }});
    axion_InstallChartsRedraw();

    axion_TerminalHooks h;
    h.controllerConnected = [] { return axion_ConnectedSystemData.connected(); };
    h.selectedInterface = [&link] { return link.selected(); };
    h.serialPortReady = [&link] { return link.hasSerialPort() && link.serialPortOpen(); };
    // A socket whose connect failed is no open socket either: polling on it would end in the
    // firmware check's box, which blames the controller's version.
    h.socketReady = [&link] { return link.selected() == interface_ETHERNET && link.selectedSideOpen(); };
    h.reopenLink = [&s, &link] {
        if (link.selectedSideOpen()) return;
        // Opening a port or connecting a socket is link work: it runs on a worker, the GUI thread
        // serving its event loop until it has ended.
        auto stop = std::make_shared<std::stop_source>();
        s.reopener.on_stop([stop] { stop->request_stop(); });
        s.reopener.start([&link, stop](const axion::StopToken&) { axion_ReopenClosedLink(link, stop->get_token()); });
        gui::pump_until([&s] { return s.reopener.done(); }, kReopenWait);
        gui::stop(s.reopener);
    };
    h.resetTerminalState = [&s] {
        s.lists.reset();
        axion_Curves.reset();
        s.statistics.reset();
        s.files.terminalOpened();
        s.remoteWarningPending = true;
    };

    axion_Popups* popups = win.popups.get();
    const axion::Lifetime::Token alive = popups->token();
    h.startPolling = [&s, &link, &mb, popups, alive](std::shared_ptr<axion_TerminalView> view,
                                                     std::function<void()> ended) {
        // The window's close raises `close` only: the thread ends through its close exit, which
        // leaves the link open. The worker's stop (the program ending) raises both.
        auto close = std::make_shared<std::stop_source>();
        auto ending = std::make_shared<std::stop_source>();
        s.worker.on_stop([close, ending] {
            ending->request_stop();
            close->request_stop();
        });
        s.close = close;
        const unsigned run = ++s.runs;
        s.worker.start([&s, &link, &mb, close, ending, view, ended, run, popups, alive](const axion::StopToken& token) {
            struct Ended {
                TerminalServices& s;
                std::function<void()> fn;
                unsigned run;
                ~Ended() {
                    if (fn) fn();
                    // Join the ended thread from the GUI thread, unless a newer run has started
                    // (its start joined this one already).
                    try {
                        gui::post([&s = s, run = run] {
                            if (s.runs == run) s.worker.stop_and_wait();
                        });
                    } catch (const std::exception&) {
                    }
                }
            } reportEnd{s, ended, run};
            axion_PollingContext ctx{link, mb, *view, s.lists, axion_Curves, s.statistics, s.remote,
                                     s.remoteWarningPending};
            ctx.files = &s.files;
            ctx.filesUi = &s.ui;
            ctx.storeControllerVersion = [](const std::string& v) { axion_ConnectedSystemData.setControllerVersion(v); };
            ctx.resetConnectedSystemData = [] { resetConnectedSystemData(); };
            ctx.storeUnitCode = [popups, alive](int code) {
                // The unit has one place and one path that changes it and redraws what shows it,
                // on the GUI thread.
                try {
                    gui::post([popups, alive, code] {
                        if (alive) popups->changeTorqueUnit(code);
                    });
                } catch (const std::exception&) {
                }
            };
            axion_UpdateTerminal(ctx, token, close->get_token(), ending->get_token());
        });
    };
    h.requestStop = [&s] {
        if (s.close) s.close->request_stop();
    };

    h.hasUnsavedResult = [&s] { return s.files.hasUnsavedResult(); };
    h.closeCharts = [] {
        axion_CloseChartsPopup();
        axion_PrintStringUpdVar()->set("");
    };

    h.openCharts = [] { axion_OpenChartsPopup(); };
    h.saveLog = [&s] { s.files.axion_SaveStringPrint(s.ui); };
    h.saveGraphs = [&s] { s.files.axion_SaveChartsAsCsv(s.graphsUi); };
    h.saveStatistics = [&s] { s.files.axion_SaveStatistics(s.ui, s.statistics); };
    h.updateStatistics = [&s] {
        auto* w = axion_terminal().window();
        if (w && w->statistics.SL) s.statistics.setTolerance(w->statistics.SL->get());
        const axion_StatisticsTexts texts = s.statistics._terminal_update_statistics();
        if (w) w->showStatistics(texts);
    };
    h.statisticsInfo = [&s] {
        dialogs::showinfo(axion_statistics_InfoTitle, s.statistics.axion_StatisticsInfoBtn(), terminalPath());
    };
    h.toggleAutoSaveLog = [&s] { return shown(s.files.axion_ToggleAutoSaveStringPrint(s.ui)); };
    h.toggleAutoSaveGraphs = [&s] { return shown(s.files.axion_ToggleAutoSaveGraphsCSV(s.ui)); };
    h.autoSaveLogState = [&s] { return shown(s.files.logAutosave()); };
    h.autoSaveGraphsState = [&s] { return shown(s.files.graphsAutosave()); };

    h.setControllerVersion = [page](const std::string& v) {
        if (page && page->ControllerVersion && page->ControllerVersion->updateVar)
            page->ControllerVersion->updateVar->set(axion::shown_text(v));
    };
    h.remoteButtons = std::shared_ptr<axion_RemoteButtons>(&s.remote, [](axion_RemoteButtons*) {});
    axion_terminal().setHooks(std::move(h));

    win.addActionButton(axion_MainAction::OpenTerminal, [] { axion_OpenTerminalPopup(); });
}
