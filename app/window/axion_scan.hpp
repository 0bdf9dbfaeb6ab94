// The "Scan Now" handler: binds the release of mouse button 1 on both scan buttons of the link
// panel to axion_ScanForScrewDriver, which runs the scan (axion_ScanController) on the GUI thread
// against the program page and the panel; and the identity-reset hook, which puts the page's
// identity fields back to their defaults whenever the connection record is emptied, from any thread.
//
// The window stays responsive during a scan: every link operation (open, exchange, close) runs on
// a short-lived thread of its own while the GUI thread turns the event loop, and the pauses turn
// it too. Boxes wait for the operator as boxes do. A press of "Scan Now" while a scan runs is
// ignored. Destroying the handler stops a running scan's link operation and uninstalls the hook.
#pragma once

#include "app/transfer/axion_scan.hpp"
#include "app/window/axion_dialog_reporter.hpp"
#include "link/interface_gui.hpp"
#include "link/mb.hpp"
#include "programs/progs_gui.hpp"
#include "toolkit/tk/tk.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

class axion_ScanHandler {
public:
    // `sleep` replaces the pauses of the scan's requests (tests make them instant); empty: the
    // event loop turns for the time of the pause. GUI thread.
    axion_ScanHandler(interface_InterfaceGui& panel, progs_ProgGui& page, mb_MbClass& mb,
                      std::function<void(std::chrono::milliseconds)> sleep = {});
    ~axion_ScanHandler();
    axion_ScanHandler(const axion_ScanHandler&) = delete;
    axion_ScanHandler& operator=(const axion_ScanHandler&) = delete;

    // The scan of the side whose button raised the event: USB when the last component of
    // `eventWidget` is "btnUsbScan", Ethernet for any other widget. With no event it only empties
    // the connection record. A disabled button scans nothing. GUI thread.
    void axion_ScanForScrewDriver(const std::optional<std::string>& eventWidget);

    bool scanning() const { return scanning_; }
    // How the last scan ended (none before the first, or when it ended by an error).
    std::optional<axion_ScanEnd> lastEnd() const { return lastEnd_; }

private:
    interface_InterfaceGui& panel_;
    progs_ProgGui& page_;
    mb_MbClass& mb_;
    std::function<void(std::chrono::milliseconds)> sleep_;
    axion_DialogReporter reporter_;
    tk::Command cmd_;
    std::stop_source stop_;
    bool scanning_ = false;
    std::optional<axion_ScanEnd> lastEnd_;
    std::shared_ptr<bool> alive_;
};

// Runs `fn` on a thread of its own and turns the event loop until it has ended; passes on what
// it throws. GUI thread.
void axion_RunWhileResponsive(const std::function<void()>& fn);
