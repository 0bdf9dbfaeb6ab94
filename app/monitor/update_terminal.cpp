#include "app/monitor/update_terminal.hpp"

#include "app/monitor/connection_status.hpp"
#include "app/monitor/curves.hpp"
#include "app/monitor/io_tables.hpp"
#include "app/monitor/poll_requests.hpp"
#include "app/monitor/result_lines.hpp"
#include "app/transfer/axion_request.hpp"
#include "app/transfer/axion_transfer_constants.hpp"
#include "foundation/utility.hpp"

#include <array>
#include <exception>
#include <mutex>

// --- result lists ----------------------------------------------------------------------------

void axion_ResultLists::reset() {
    std::lock_guard lk(m_);
    text_.clear();
    csv_.clear();
}

std::size_t axion_ResultLists::append(std::string text, std::optional<std::string> csv) {
    std::lock_guard lk(m_);
    text_.push_back(std::move(text));
    csv_.push_back(std::move(csv));
    return text_.size();
}

std::size_t axion_ResultLists::size() const {
    std::lock_guard lk(m_);
    return text_.size();
}

std::vector<std::string> axion_ResultLists::printStrings() const {
    std::lock_guard lk(m_);
    return text_;
}

void axion_ResultLists::readLines(const std::function<void(const charts_LinesView&)>& read) {
    std::lock_guard lk(m_);
    read(charts_LinesView{text_, csv_});
}

void axion_ResultLists::readGraphs(const std::function<void(const charts_GraphsView&)>& read) {
    curves_.readGraphs(read);
}

// --- the polling thread ------------------------------------------------------------------------

namespace {

interface_Request linkRequest(const axion_PollRequest& r) {
    interface_Request q;
    q.fc = r.fc;
    q.startAddr = r.startAddr;
    q.nElems = r.nElems;
    q.data = r.data;
    q.rtuAddr = axion_MONITOR_SLAVE_ADDR;
    return q;
}

axion_TerminalView::BoxKind boxKind(const axion_RemoteBox& box) {
    return box.warning ? axion_TerminalView::BoxKind::Warning : axion_TerminalView::BoxKind::Error;
}

// Left by the pass loop when a stop request cut an exchange or a pause short.
struct StopSeen {};

class Poller {
public:
    Poller(const axion_PollingContext& ctx, const axion::StopToken& token, std::stop_token close,
           std::stop_token ending)
        : ctx_(ctx), token_(token), stop_(std::move(close)), ending_(std::move(ending)),
          timeline_(pacing(ctx.pacing, token)), status_(ctx.clock),
          remoteStep_(mb_MB_TYPE_RTU) {}

    void run();

private:
    bool start();
    void failStart(const std::string& text);
    void startClose();
    void closeExit();
    // One pass; false when a failed send ended it early.
    bool pass();
    bool resultPhase();
    void curvePhase();
    bool lampPhase(const axion_PollRequest& request, axion_LampBank bank,
                   std::span<const axion_LampRow> table);
    bool remoteStep();

    interface_Exchange exchange(const axion_PollRequest& request);
    void pause();
    void reconnect(const interface_Exchange& x);
    void newResult(const mb_Bytes& payload);

    static axion::Pacing pacing(axion::Pacing p, const axion::StopToken& token) {
        if (!p.sleep_until) p.sleep_until = [&token](axion::PauseTime t) { return token.sleep_until(t); };
        return p;
    }

    const axion_PollingContext& ctx_;
    const axion::StopToken& token_;
    std::stop_token stop_;     // the close request (or the worker's stop): ends an exchange at once
    std::stop_token ending_;   // the worker's stop only: ends the reopening of the link
    axion::Timeline timeline_;

    int mbType_ = mb_MB_TYPE_RTU;
    bool ethernet_ = false;
    int unitCode_ = 0;
    int cnt_ = AXION_TERMINAL_CNT_READ_STR;
    int stringCnt_ = 0;
    bool readNewResultCharts_ = false;
    std::string newestLine_;
    axion_NewResultRule rule_;
    axion_ConnectionStatus status_;
    axion_RemoteCtrlStep remoteStep_;
    std::optional<bool> shownLatch_;
    std::string shownStatus_;
    bool lastExchangeFailed_ = false;   // the last exchange made got no good reply
    bool exchangedInPass_ = false;
    int failedPasses_ = 0;              // passes in a row whose last exchange got no good reply
};

interface_Exchange Poller::exchange(const axion_PollRequest& request) {
    interface_Exchange x = ctx_.link.exchange(ctx_.mb, linkRequest(request), stop_);
    if (x.cancelled || token_.stop_requested()) {
        timeline_.mark();
        throw StopSeen{};
    }
    exchangedInPass_ = true;
    lastExchangeFailed_ = !x.responseOk;
    // On Ethernet the link keeps the connection after a refusal of this request, but drops it
    // after a reply that leaves the stream in doubt (half a frame, another unit). That is no lost
    // connection: it is made anew here (after the link's pause), so the status line finds it open.
    if (!x.responseOk && !x.sendFailed && x.mbType == mb_MB_TYPE_TCP && ctx_.link.socketClosed())
        ctx_.link.reconnect(x.generation, stop_);
    timeline_.mark();
    return x;
}

void Poller::pause() {
    if (!timeline_.pause(axion_pollPause(mbType_)) || token_.stop_requested()) throw StopSeen{};
}

void Poller::reconnect(const interface_Exchange& x) {
    // rescanInterface: reopen the side that failed. While it stays down the pass is retried at
    // once, as before; but a reopen that fails at once would spin the thread and flood the window
    // with status lines, so a failed reopen waits one pause first.
    if (!ctx_.link.reconnect(x.generation, stop_)) {
        timeline_.mark();
        pause();
    }
}

void Poller::failStart(const std::string& text) {
    if (ctx_.resetConnectedSystemData) ctx_.resetConnectedSystemData();
    // Over the terminal, which is still open (and would cover a box over the main window); the
    // window goes once the operator has read it.
    ctx_.view.showMessage(axion_TerminalView::BoxKind::Error, axion_TerminalView::BoxParent::Terminal,
                          axion_START_FAILED_TITLE, text);
    try {
        ctx_.link.closeInterface();
    } catch (const std::exception&) {
        utility_except_print(AXION_LOG_ACTIVE);
    }
    ctx_.view.destroyWindow();
}

bool Poller::start() {
    const auto version = axion_getIOfwVersionFromController(ctx_.link, ctx_.mb, stop_);
    timeline_.mark();
    // A close that cut the read short leaves no version to judge: the window was closed, nothing
    // failed.
    if (stop_.stop_requested()) {
        startClose();
        return false;
    }
    if (auto text = axion_versionFailedText(version, AXION_VERSIONS_STRING)) {
        failStart(*text);
        return false;
    }
    if (ctx_.storeControllerVersion) ctx_.storeControllerVersion(*version);
    ctx_.view.setControllerVersion(*version);

    ctx_.lists.reset();
    ctx_.curves.reset();

    if (stop_.stop_requested()) {
        startClose();
        return false;
    }

    const int selected = ctx_.link.selected();
    if (selected == interface_USB_SERIAL) {
        mbType_ = mb_MB_TYPE_RTU;
    } else if (selected == interface_ETHERNET) {
        mbType_ = mb_MB_TYPE_TCP;
    } else {
        ctx_.view.showMessage(axion_TerminalView::BoxKind::Error, axion_TerminalView::BoxParent::MainWindow,
                              axion_NO_INTERFACE_TITLE, axion_NO_INTERFACE_TEXT);
        mbType_ = mb_MB_TYPE_RTU;
    }
    ethernet_ = selected == interface_ETHERNET;
    remoteStep_ = axion_RemoteCtrlStep(mbType_);

    const interface_Exchange x = exchange(axion_unitRequest());
    std::optional<int> code;
    if (!x.sendFailed && x.responseOk) code = axion_unitCodeFromPayload(x.payload);
    std::optional<std::string> label;
    if (code) {
        if (ctx_.storeUnitCode) ctx_.storeUnitCode(*code);
        label = axion_torqueAxisLabel(*code);
    }
    if (!label) {
        failStart(axion_unitFailedText(AXION_VERSIONS_STRING));
        return false;
    }
    unitCode_ = *code;
    ctx_.curves.setUnits(*code, *label);
    ctx_.statistics.setChartLabel(*label);
    return true;
}

void Poller::startClose() {
    // Closed before the polling began: the link is closed, and (unless the program is ending)
    // opened again at once, so that the next terminal, upload or download finds it as a scan left
    // it rather than refused for a link that is not ready.
    try {
        ctx_.link.closeInterface();
    } catch (const std::exception&) {
        utility_except_print(AXION_LOG_ACTIVE);
    }
    ctx_.view.destroyWindow();
    if (!token_.stop_requested()) ctx_.link.rescanInterface(ending_);
}

void Poller::closeExit() {
    // The window goes first; then, on Ethernet, the socket is made anew: a close that cut an
    // exchange short has dropped it, and a reply still on its way could otherwise meet the next
    // request. The serial port stays open (the link brings a line out of step back itself). Not
    // when the program is ending (nothing will use the link again), nor when the operator has
    // switched to the serial side meanwhile (its port must not be closed for a socket).
    ctx_.view.destroyWindow();
    if (ethernet_ && ctx_.link.selected() == interface_ETHERNET && !token_.stop_requested())
        ctx_.link.scanEthSocket(ending_);
}

void Poller::newResult(const mb_Bytes& payload) {
    readNewResultCharts_ = true;
    const axion_PrintStringPair pair = buildPrintStrings(payload, ctx_.clock);
    const std::string& text = pair.resultStringTXT;
    ++stringCnt_;
    newestLine_ = text;
    const std::string tag = axion_resultTag(text);
    ctx_.view.appendLogLine(axion_logLine(stringCnt_, text), tag);
    const std::size_t lines = ctx_.lists.append(text, pair.resultStringCSV);
    ctx_.view.armSaveButtons(lines >= 2);
    if (ctx_.files) ctx_.files->noteNewResult();
    ctx_.statistics.addResult(text, tag == "nok");   // unreadable torques: Cmk "N/A" and a note
    ctx_.view.showStatistics(ctx_.statistics._terminal_update_statistics());
    if (ctx_.files && ctx_.filesUi) ctx_.files->axion_AutoSaveStringPrint(*ctx_.filesUi);
}

bool Poller::resultPhase() {
    const interface_Exchange x = exchange(axion_resultRecordRequest());
    if (x.sendFailed) {
        reconnect(x);
        return false;
    }
    if (x.responseOk && rule_.take(x.payload)) newResult(x.payload);
    return true;
}

void Poller::curvePhase() {
    if (!readNewResultCharts_) return;
    readNewResultCharts_ = false;
    ctx_.view.markCurvesUnsaved();

    // The blocks are read before the curve lock is taken: the buffers take it only to append.
    std::array<std::optional<mb_Bytes>, axion_CURVE_BLOCK_REQUESTS> blocks;
    for (int i = 0; i < axion_CURVE_BLOCK_REQUESTS; ++i) {
        const interface_Exchange x = exchange(axion_curveBlockRequest(i));
        if (x.sendFailed) {
            ctx_.link.reconnect(x.generation, stop_);
            continue;
        }
        if (x.responseOk) blocks[static_cast<std::size_t>(i)] = x.payload;
        pause();
    }
    // A block that failed or an empty curve: the result keeps an entry without samples, so the
    // curve entries stay aligned with the result lines.
    std::optional<charts_ResultCurves> curves;
    if (auto values = axion_curveValues(blocks)) curves = axion_buildCurves(*values, unitCode_);
    const std::size_t k = ctx_.curves.append(curves ? std::move(*curves) : charts_ResultCurves{}, newestLine_);
    ctx_.view.redrawCharts(static_cast<int>(k), axion_chartResultLine(stringCnt_, newestLine_));
    if (ctx_.files && ctx_.filesUi) ctx_.files->axion_AutoSaveGraphsCSV(*ctx_.filesUi);
}

bool Poller::lampPhase(const axion_PollRequest& request, axion_LampBank bank, std::span<const axion_LampRow> table) {
    const interface_Exchange x = exchange(request);
    if (x.sendFailed) {
        reconnect(x);
        return false;
    }
    if (x.responseOk) ctx_.view.setLamps(bank, axion_lampColours(table, x.payload));
    return true;
}

bool Poller::remoteStep() {
    const axion_HeldButtons held = ctx_.remote.held();
    const bool latched = ctx_.remote.stopLatched();

    const axion_RemotePlan lever = remoteStep_.planLever(held, latched, ctx_.remoteWarningPending.load());
    if (lever.box) {
        ctx_.view.showMessage(boxKind(*lever.box), axion_TerminalView::BoxParent::Terminal, lever.box->title,
                              lever.box->text);
        // The box took the pointer and the grab: the button never sees its release, so the hold
        // ends here rather than raising the box again on every pass.
        ctx_.remote.releaseAll();
    }
    if (lever.warningShown) ctx_.remoteWarningPending = false;
    if (lever.refreshStopButton && (lever.write || shownLatch_ != latched)) {
        ctx_.view.showStopLatch();
        shownLatch_ = latched;
    }
    if (lever.write) {
        const interface_Exchange x = exchange(axion_remoteLeverRequest(*lever.write));
        remoteStep_.leverWritten(!x.sendFailed);
        if (x.sendFailed) {
            const axion_RemoteBox box = remoteStep_.sendFailedBox();
            ctx_.view.showMessage(boxKind(box), axion_TerminalView::BoxParent::Terminal, box.title, box.text);
            ctx_.remote.releaseAll();
            reconnect(x);
            return false;
        }
    }

    const axion_RemotePlan esc = remoteStep_.planEsc(held);
    if (esc.write) {
        const interface_Exchange x = exchange(axion_remoteEscRequest(*esc.write));
        if (x.sendFailed) {
            const axion_RemoteBox box = remoteStep_.sendFailedBox();
            ctx_.view.showMessage(boxKind(box), axion_TerminalView::BoxParent::Terminal, box.title, box.text);
            ctx_.remote.releaseAll();
            reconnect(x);
            return false;
        }
    }
    return true;
}

bool Poller::pass() {
    // While the link stays down every pass rewrites the same text within a second: only a change
    // goes to the window, so a long outage does not flood the GUI thread.
    // The link is down at once when the port or socket is not open (a reopening failed), and
    // after two passes in a row whose exchange got no good reply, whatever the link says: on
    // Ethernet a time-out drops the socket and the reconnection makes a new one at once, so the
    // link looks up while the controller stays silent. One bad reply among good ones is no loss.
    // A pass that exchanged nothing (the curve pass without a new result) changes no count.
    if (exchangedInPass_) failedPasses_ = lastExchangeFailed_ ? failedPasses_ + 1 : 0;
    exchangedInPass_ = false;
    const bool up = ctx_.link.selectedSideOpen() && failedPasses_ < 2;
    if (auto text = status_.update(up, ethernet_); text && *text != shownStatus_) {
        shownStatus_ = *text;
        ctx_.view.setStatusLine(*text);
    }
    bool sent = true;
    switch (cnt_) {
    case AXION_TERMINAL_CNT_READ_STR: sent = resultPhase(); break;
    case AXION_TERMINAL_CNT_READ_CHARTS: curvePhase(); break;
    case AXION_TERMINAL_CNT_READ_INPUTS:
        sent = lampPhase(axion_inputsRequest(), axion_LampBank::Inputs, axion_InputsGraphic);
        break;
    case AXION_TERMINAL_CNT_READ_OUTPUTS:
        sent = lampPhase(axion_coilsRequest(), axion_LampBank::Coils, axion_CoilsGraphic);
        break;
    default: break;
    }
    if (!sent) return false;   // the same phase again, at once
    cnt_ = axion_nextPhase(cnt_);
    pause();
    return remoteStep();
}

void Poller::run() {
    try {
        try {
            if (stop_.stop_requested()) {
                ctx_.view.destroyWindow();
                return;
            }
            if (!start()) return;
            for (;;) {
                if (stop_.stop_requested()) throw StopSeen{};
                pass();
            }
        } catch (const StopSeen&) {
            closeExit();
        }
    } catch (const std::exception& e) {
        utility_except_print(AXION_LOG_ACTIVE);
        ctx_.view.setStatusLine(axion_pollingStoppedText(e.what()));
    } catch (...) {
        ctx_.view.setStatusLine(axion_pollingStoppedText("unknown error"));
    }
}

} // namespace

void axion_UpdateTerminal(const axion_PollingContext& ctx, const axion::StopToken& token, std::stop_token close,
                          std::stop_token ending) {
    Poller(ctx, token, std::move(close), std::move(ending)).run();
}
