/*
 * Implements the upload and download commands of the main window. Each popup method runs its
 * checks on the GUI thread, opens the modal progress window and then calls start(), which hands a
 * job function to the worker thread. The nested View is the job's only way into the GUI: each call
 * is carried to the GUI thread, with gui::call when a result or ordering is needed and gui::post
 * for bar updates. The job's end travels back through a shared atomic that lastEnd() reads, -1
 * meaning none. A guard inside the worker closes the progress window however the job leaves.
 */
#include "app/transfer_gui/axion_transfer_commands.hpp"

#include "app/window/axion_dialog_reporter.hpp"
#include "app/window/axion_main_window.hpp"
#include "app/window/axion_store_calls.hpp"
#include "catalogues/progs_dict.hpp"
#include "foundation/common_gui.hpp"
#include "foundation/shown_text.hpp"
#include "foundation/value.hpp"
#include "programs/progs_checks.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/screen_place.hpp"

#include <limits>

namespace {

// Pixels the progress popup sits right of and below the main window's frame corner.
constexpr int POPUP_OFFSET = 20;
constexpr const char ERROR_TITLE[] = "Error";

// Comma-separated list of program numbers for the error boxes, e.g. {2, 5, 7} gives "2, 5, 7"; an
// empty vector gives an empty string.
std::string joined(const std::vector<int>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
    return s;
}

// Whether the typed text is the passcode the scan read. Nothing of either leaves this function.
bool passcodeAccepted(const std::optional<std::string>& typed) {
    // No text, as when the dialog is cancelled, counts as a wrong passcode.
    if (!typed) return false;
    const std::optional<std::int64_t> n = axion::parse_int(*typed);
    // Range check before narrowing to int, so text such as "99999999999" that parses but exceeds
    // int is rejected instead of wrapping; text that does not parse has no value and is rejected
    // too.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return false;
    return axion_ConnectedSystemData.snapshot().passcodeMatches(static_cast<int>(*n));
}

} // namespace

// The GUI side of a job: every call is carried to the GUI thread.
class axion_TransferCommands::View : public axion_TransferView {
public:
    // The page is bound once here; a View lives only inside the worker's lambda, for one job.
    explicit View(axion_TransferCommands& c) : c_(c), page_(*c.win_.axion_ProgGui) {}

    void progress(int value) override {
        // The bar's path is copied so the posted call does not read c_ later; the existence check
        // covers a window already destroyed when the call runs.
        const std::string bar = c_.progress;
        gui::post([bar, value] {
            if (tk::exists(bar)) tk::call({bar, "configure", "-value", value});
        });
    }
    void showVersion(const std::string& version) override {
        // gui::call returns the lambda's result (see saveShownProgram), so the worker waits for it
        // and the reference captures stay valid.
        gui::call([&] { page_.ControllerVersion->updateVar->set(axion::shown_text(version)); });
    }
    void showIdentity(const axion_ScrewdriverIdentity& id) override {
        gui::call([&] {
            page_.ScrewdriverModel->updateVar->set(id.model);
            page_.ScrewdriverSN->updateVar->set(id.serial);
        });
    }
    void fitProgramLimits() override {
        gui::call([&] {
            // Limits are set before every program is checked against them.
            page_.setPrgLimits();
            page_.checkAllProgramsValuesWithLimits();
        });
    }
    ShownSave saveShownProgram() override {
        const axion_CommitResult r = gui::call([&] { return axion_CommitShownProgram(page_); });
        return ShownSave{r.program, r.emptyRowLabel, r.error};
    }
    void reloadShownProgram() override {
        gui::call([&] { axion_ReloadShownProgram(page_); });
    }
    // Read directly, without being carried to the GUI thread.
    int shownProgram() override { return page_.shownProgram(); }
    std::vector<int> socketDuplicates(const axion_StagedConfig&) override {
        // The duplicates come from the page's own socket check, run on the GUI thread.
        return gui::call([&] { return page_.PrgSocket_Check(); });
    }
    std::vector<int> barcodeDuplicates(const axion_StagedConfig& cfg) override {
        // Row of the bar code within each program's values, from the bar-code dictionary's index;
        // the check uses the staged configuration, not the page, so it needs no GUI call.
        const std::size_t row = static_cast<std::size_t>(progsdict_PrgBarCodeDict->index.value());
        std::vector<std::string> codes;
        for (const auto& values : cfg.programs)
            codes.push_back(row < values.size() && values[row].is_text() ? values[row].as_text() : std::string());
        return progs_SharedBarcodes(codes);
    }
    void closeProgress() override {
        gui::call([&] { c_.closeProgressWindow(); });
    }

private:
    axion_TransferCommands& c_;
    progs_ProgGui& page_;
};

// lastEnd_ is shared so the worker's lambda can keep the atomic alive on its own copy; -1 means no
// end recorded.
axion_TransferCommands::axion_TransferCommands(axion_MainWindow& win, axion::Pacing pacing)
    : win_(win), pacing_(std::move(pacing)), lastEnd_(std::make_shared<std::atomic<int>>(-1)) {
    // The close request of the progress window: ignored while its transfer runs, so a transfer is
    // never left running behind a window the operator believes closed.
    closeCmd_ = tk::make_void_command(
        [this](const std::vector<std::string>&) {
            if (!running()) closeProgressWindow();
        },
        "axion_TransferClose");
    // A stop of the worker raises stop_, whose token the job's context carries, so blocked
    // exchanges and pauses see it.
    worker_.on_stop([this] { stop_.request_stop(); });
}

axion_TransferCommands::~axion_TransferCommands() {
    try {
        // Stops a running worker; if that throws, the worker's own end is left to join its thread.
        if (!worker_.done()) gui::stop(worker_);
    } catch (const std::exception&) {
        // No event loop may turn here (a lock held): the worker's own end joins its thread.
    }
    try {
        // The popup is only torn down on the GUI thread with Tk still up.
        if (tk::initialized() && tk::on_gui_thread()) closeProgressWindow();
    } catch (const std::exception&) {
    }
}

std::optional<axion_TransferEnd> axion_TransferCommands::lastEnd() const {
    const int e = lastEnd_->load();
    if (e < 0) return std::nullopt;
    return static_cast<axion_TransferEnd>(e);
}

void axion_TransferCommands::openProgressWindow(const std::string& title) {
    // Closing first keeps a single progress popup, even after a previous one was left open.
    closeProgressWindow();
    popup = tk::child_path(win_.axion_Root, "transferPopup");
    // The grab held before is saved so closeProgressWindow can give it back; the window manager's
    // close request is routed to closeCmd_.
    prevGrab_ = tk::open_modal_popup(popup, closeCmd_.name());
    tk::call({"wm", "title", popup, title});
    const std::string frame = popup + ".frame";
    tk::call({"frame", frame, "-background", brenloCommonBg});
    tk::call({"grid", frame, "-column", 0, "-row", 0});
    const std::string label = frame + ".label";
    tk::call({"label", label, "-text", "Progress", "-font", "Calibri 12", "-background", brenloCommonBg});
    tk::call({"grid", label, "-column", 0, "-row", 0, "-padx", 10, "-pady", 10});
    progress = frame + ".progress";
    tk::call({"ttk::progressbar", progress, "-orient", "horizontal", "-length", 250, "-mode", "determinate",
              "-maximum", axion_PROGRESS_MAXIMUM, "-value", 0});
    tk::call({"grid", progress, "-column", 1, "-row", 0, "-padx", 10});
    // The window icon is the main window's default icon (set there with -default).
    const auto [x, y] = tk::frame_corner(win_.axion_Root);
    tk::show_modal_popup(popup, win_.axion_Root, std::pair{x + POPUP_OFFSET, y + POPUP_OFFSET});
}

void axion_TransferCommands::closeProgressWindow() { tk::close_modal_popup(popup, prevGrab_); }

void axion_TransferCommands::start(axion_TransferEnd (*job)(const axion_RequestContext&, axion_TransferView&)) {
    // A fresh source each run, since a stop raised for the previous transfer stays raised on its
    // old source.
    stop_ = std::stop_source{};
    // While the job runs lastEnd() reports none.
    lastEnd_->store(-1);
    interface_Link& link = win_.axion_InterfGui->link();
    mb_MbClass& mb = win_.axion_MbObj;
    auto lastEnd = lastEnd_;
    const std::stop_token stop = stop_.get_token();
    // pacing is captured by value and the lambda is mutable, so a missing sleep can be filled in
    // for this run without changing pacing_.
    worker_.start([this, job, &link, &mb, pacing = pacing_, lastEnd, stop](const axion::StopToken& token) mutable {
        axion_DialogReporter reporter;
        View view(*this);
        // Without a caller-supplied sleep, pauses sleep on the worker's token, so a stop cuts them
        // short.
        if (!pacing.sleep_until) pacing.sleep_until = [token](axion::PauseTime t) { return token.sleep_until(t); };
        const axion_RequestContext ctx{link, mb, reporter, stop, pacing, {}};
        // Whatever the end, the progress window goes and its grab is given back.
        struct Close {
            View& v;
            ~Close() {
                try {
                    v.closeProgress();
                } catch (...) {
                }
            }
        } close{view};
        // Stored only when the job returns; a job that throws leaves -1, so lastEnd() stays empty.
        lastEnd->store(static_cast<int>(job(ctx, view)));
    });
}

void axion_TransferCommands::axion_UploadToUnitPopup() {
    // A click while a transfer runs is ignored.
    if (running()) return;
    const std::string& root = win_.axion_Root;
    // One snapshot serves both the connection check and the passcode check.
    const axion_ConnectionRecord record = axion_ConnectedSystemData.snapshot();
    if (!record.connected()) {
        dialogs::showerror(axion_NO_CONTROLLER_TITLE, axion_NO_CONTROLLER_TEXT, root);
        return;
    }
    if (record.passcodeOn()) {
        // Masked: the passcode is never shown, printed or logged.
        if (!passcodeAccepted(dialogs::askstring(axion_PASSCODE_TITLE, axion_PASSCODE_PROMPT, true, root))) {
            dialogs::showerror(axion_PASSCODE_TITLE, axion_PASSCODE_WRONG_TEXT, root);
            return;
        }
    }
    progs_ProgGui& page = *win_.axion_ProgGui;
    // A false return ends the upload with no box from here.
    if (!page.SaveCurrent()) return;
    // Socket clashes are checked before bar-code clashes; the first clash found aborts with its
    // own box.
    const std::vector<int> sockets = page.PrgSocket_Check();
    if (!sockets.empty()) {
        dialogs::showerror(ERROR_TITLE,
                           "Error: Programs [" + joined(sockets) +
                               "] have duplicate ZOCK/RLX sockets selected.\nUpload procedure aborted.",
                           root);
        return;
    }
    const std::vector<int> barcodes = page.PrgBarcode_Check();
    if (!barcodes.empty()) {
        dialogs::showerror(ERROR_TITLE,
                           "Error: Programs " + joined(barcodes) + " have the same barcode set.\nUpload procedure aborted.",
                           root);
        return;
    }
    // Confirmation comes last, after every check has passed; "No" ends without a window.
    if (!dialogs::askyesno(axion_UPLOAD_CONFIRM_TITLE, axion_UPLOAD_CONFIRM_TEXT, root)) return;
    openProgressWindow("Uploading");
    start(&axion_UploadToUnit);
}

void axion_TransferCommands::axion_DownloadFromUnitPopup() {
    if (running()) return;
    // The download checks only the connection: no passcode, saved page or duplicate checks.
    if (!axion_ConnectedSystemData.connected()) {
        dialogs::showerror(axion_NO_CONTROLLER_TITLE, axion_NO_CONTROLLER_TEXT, win_.axion_Root);
        return;
    }
    openProgressWindow("Downloading");
    start(&axion_DownloadFromUnit);
}

std::unique_ptr<axion_TransferCommands> axion_InstallTransferCommands(axion_MainWindow& win) {
    auto c = std::make_unique<axion_TransferCommands>(win);
    // The buttons' commands hold a raw pointer, so the returned object must outlive any click on
    // them.
    axion_TransferCommands* p = c.get();
    win.addActionButton(axion_MainAction::UploadToUnit, [p] { p->axion_UploadToUnitPopup(); });
    win.addActionButton(axion_MainAction::DownloadFromUnit, [p] { p->axion_DownloadFromUnitPopup(); });
    return c;
}
