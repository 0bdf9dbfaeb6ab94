#include "app/window/axion_scan.hpp"

#include "app/window/axion_dialog_reporter.hpp"
#include "catalogues/progs_dict.hpp"
#include "foundation/shown_text.hpp"
#include "link/interface_dict.hpp"
#include "toolkit/tk/gui_thread.hpp"

#include <algorithm>
#include <exception>

namespace {

constexpr char USB_SCAN_NAME[] = "btnUsbScan";

// The scan's view, called on its worker: each change is carried to the GUI thread and waits
// there, and does nothing once the handler (and with it the page and the panel) has gone.
class PageView : public axion_ScanView {
public:
    PageView(interface_InterfaceGui& panel, progs_ProgGui& page, axion::Lifetime::Token alive)
        : panel_(panel), page_(page), alive_(std::move(alive)) {}

    void showVersion(const std::string& version) override {
        onGui([&] { page_.ControllerVersion->updateVar->set(axion::shown_text(version)); });
    }
    void showIdentity(const axion_ScrewdriverIdentity& id) override {
        onGui([&] {
            page_.ScrewdriverModel->updateVar->set(id.model);
            page_.ScrewdriverSN->updateVar->set(id.serial);
        });
    }
    void fitProgramLimits() override {
        // The page's torque unit is the settings' unit element itself (progs_TorqueLimitInd).
        onGui([&] {
            page_.setPrgLimits();
            page_.checkAllProgramsValuesWithLimits();
        });
    }
    void showOpenedPort(const std::string& device) override {
        onGui([&] {
            panel_.usbWdgs.at(interfacedict_USB_PORT_IND)->updateVar->set(device);
            panel_.usbWdgs.at(interfacedict_USB_MODEL_IND)->updateVar->set(std::string(axion_SCAN_USB_MODEL_TEXT));
        });
    }

private:
    // Throws gui::BridgeClosed once the GUI has closed: the scan ends on it.
    template <class F>
    void onGui(F&& fn) {
        gui::call([&, alive = alive_] {
            if (alive) fn();
        });
    }

    interface_InterfaceGui& panel_;
    progs_ProgGui& page_;
    axion::Lifetime::Token alive_;
};

void showIdentityDefaults(progs_ProgGui& page) {
    page.ScrewdriverModel->updateVar->set(progsdict_ScrewdriverModelDict->r_default().str());
    page.ScrewdriverSN->updateVar->set(progsdict_ScrewdriverSerialDict->r_default().str());
    page.ControllerVersion->updateVar->set(progsdict_ControllerVersionDict->r_default().str());
}

std::string lastComponent(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

} // namespace

axion_ScanHandler::axion_ScanHandler(interface_InterfaceGui& panel, progs_ProgGui& page, mb_MbClass& mb,
                                     std::function<void(std::chrono::milliseconds)> sleep)
    : panel_(panel), page_(page), mb_(mb), sleep_(std::move(sleep)), alive_(std::make_shared<bool>(true)) {
    cmd_ = tk::make_void_command(
        [this](const std::vector<std::string>& words) {
            // The binding passes the event's widget (%W); called bare, there is no event.
            axion_ScanForScrewDriver(words.empty() ? std::nullopt : std::optional<std::string>(words.back()));
        },
        "axion_ScanForScrewDriver");
    for (const std::string& b : {panel_.btnUsbScan, panel_.btnEthScan})
        tk::call({"bind", b, "<ButtonRelease-1>", cmd_.name() + " %W"});

    // The record may be emptied by a worker or the polling thread: the page follows on the GUI
    // thread, and not after the page is gone.
    std::weak_ptr<bool> alive = alive_;
    progs_ProgGui* pagePtr = &page_;
    axion_SetIdentityResetHook([alive, pagePtr] {
        auto apply = [alive, pagePtr] {
            if (alive.lock()) showIdentityDefaults(*pagePtr);
        };
        if (tk::on_gui_thread())
            apply();
        else
            gui::post(apply);
    });
}

axion_ScanHandler::~axion_ScanHandler() {
    // Work the scan queued from now on does nothing; its link work is cut short.
    lifetime_.end();
    try {
        worker_.stop_and_wait();
    } catch (const std::exception&) {
    }
    axion_SetIdentityResetHook({});
    alive_.reset();
    try {
        if (tk::initialized() && tk::on_gui_thread())
            for (const std::string& b : {panel_.btnUsbScan, panel_.btnEthScan})
                if (tk::exists(b)) tk::call({"bind", b, "<ButtonRelease-1>", ""});
    } catch (const std::exception&) {
    }
}

void axion_ScanHandler::holdControls() {
    std::vector<std::string> controls{panel_.radioUsbRadio, panel_.radioEthRadio, panel_.btnUsbScan,
                                      panel_.btnEthScan};
    if (linkControls_)
        for (auto& c : linkControls_()) controls.push_back(std::move(c));
    held_.clear();
    for (const std::string& c : controls) {
        if (c.empty() || !tk::exists(c)) continue;
        // "active" is only the pointer being over it (the pressed scan button): it comes back
        // as "normal", and the pointer's next entry makes it active again.
        std::string state = tk::call({c, "cget", "-state"});
        if (state == "active") state = "normal";
        held_.emplace_back(c, std::move(state));
        tk::call({c, "configure", "-state", "disabled"});
    }
}

void axion_ScanHandler::giveBackControls() {
    auto held = std::move(held_);
    held_.clear();
    for (const auto& [c, state] : held)
        if (tk::exists(c)) tk::call({c, "configure", "-state", state});
}

void axion_ScanHandler::scanEnded(std::optional<axion_ScanEnd> end) {
    // The body has returned: this only joins its thread.
    worker_.stop_and_wait();
    lastEnd_ = end;
    scanning_ = false;
    giveBackControls();
}

void axion_ScanHandler::axion_ScanForScrewDriver(const std::optional<std::string>& eventWidget) {
    if (scanning_) return;
    if (!eventWidget) {
        resetConnectedSystemData();
        return;
    }
    // The binding fires on a release over a greyed button too; such a button scans nothing.
    if (tk::exists(*eventWidget) && tk::call({*eventWidget, "cget", "-state"}) == "disabled") return;

    const axion_ScanSide side = lastComponent(*eventWidget) == USB_SCAN_NAME ? axion_ScanSide::Usb : axion_ScanSide::Ethernet;
    scanning_ = true;
    lastEnd_.reset();
    try {
        holdControls();
        auto source = std::make_shared<std::stop_source>();
        worker_.on_stop([source] { source->request_stop(); });
        worker_.start([this, side, source, sleep = sleep_, alive = lifetime_.token()](const axion::StopToken&) {
            std::optional<axion_ScanEnd> end;
            // Whatever the end, the GUI thread learns it and gives the controls back, unless the
            // handler has gone meanwhile.
            struct Report {
                axion_ScanHandler* h;
                axion::Lifetime::Token alive;
                std::optional<axion_ScanEnd>& end;
                ~Report() {
                    try {
                        gui::post([h = h, alive = alive, e = end] {
                            if (alive) h->scanEnded(e);
                        });
                    } catch (const std::exception&) {
                        // The GUI has closed: there are no controls left to give back.
                    }
                }
            } report{this, alive, end};
            axion_DialogReporter reporter;
            PageView view(panel_, page_, alive);
            // An injected sleep (tests) takes what is left to the deadline; otherwise the
            // context's own sleep, which the stop cuts short.
            axion::Pacing pacing;
            if (sleep)
                pacing.sleep_until = [sleep](axion::PauseTime t) {
                    sleep(std::max(std::chrono::ceil<std::chrono::milliseconds>(t - std::chrono::steady_clock::now()),
                                   std::chrono::milliseconds(0)));
                    return true;
                };
            const axion_RequestContext ctx{panel_.link(), mb_, reporter, source->get_token(), pacing, {}};
            end = axion_ScanController(ctx, side, view);
        });
    } catch (...) {
        scanning_ = false;
        giveBackControls();
        throw;
    }
}
