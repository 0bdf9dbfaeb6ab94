#include "app/window/axion_scan.hpp"

#include "catalogues/progs_dict.hpp"
#include "link/interface_dict.hpp"
#include "toolkit/tk/gui_thread.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

constexpr char USB_SCAN_NAME[] = "btnUsbScan";

class PageView : public axion_ScanView {
public:
    PageView(interface_InterfaceGui& panel, progs_ProgGui& page) : panel_(panel), page_(page) {}

    void showVersion(const std::string& version) override { page_.ControllerVersion->updateVar->set(version); }
    void showIdentity(const axion_ScrewdriverIdentity& id) override {
        page_.ScrewdriverModel->updateVar->set(id.model);
        page_.ScrewdriverSN->updateVar->set(id.serial);
    }
    void fitProgramLimits() override {
        // The page's torque unit is the settings' unit element itself (progs_TorqueLimitInd).
        page_.setPrgLimits();
        page_.checkAllProgramsValuesWithLimits();
    }
    void showOpenedPort(const std::string& device) override {
        panel_.usbWdgs.at(interfacedict_USB_PORT_IND)->updateVar->set(device);
        panel_.usbWdgs.at(interfacedict_USB_MODEL_IND)->updateVar->set(std::string(axion_SCAN_USB_MODEL_TEXT));
    }

private:
    interface_InterfaceGui& panel_;
    progs_ProgGui& page_;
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

void axion_RunWhileResponsive(const std::function<void()>& fn) {
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread t([&] {
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    while (!gui::pump_until([&] { return done.load(); }, std::chrono::seconds(3600))) {
    }
    t.join();
    if (failure) std::rethrow_exception(failure);
}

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
    stop_.request_stop();
    axion_SetIdentityResetHook({});
    alive_.reset();
    try {
        if (tk::initialized() && tk::on_gui_thread())
            for (const std::string& b : {panel_.btnUsbScan, panel_.btnEthScan})
                if (tk::exists(b)) tk::call({"bind", b, "<ButtonRelease-1>", ""});
    } catch (const std::exception&) {
    }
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
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{scanning_};

    PageView view(panel_, page_);
    axion::Pacing pacing;
    pacing.sleep_until = [sleep = sleep_](axion::PauseTime t) {
        const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(t - std::chrono::steady_clock::now()),
                                   std::chrono::milliseconds(0));
        if (sleep)
            sleep(left);
        else
            gui::pump_until([] { return false; }, left);
        return true;
    };
    const axion_RequestContext ctx{panel_.link(), mb_, reporter_, stop_.get_token(), pacing, axion_RunWhileResponsive};
    lastEnd_ = axion_ScanController(ctx, side, view);
}
