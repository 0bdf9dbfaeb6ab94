// The "Scan Now" handler: binds the release of mouse button 1 on both scan buttons of the link
// panel to axion_ScanForScrewDriver, which runs the scan (axion_ScanController) on a worker
// against the program page and the panel; and the identity-reset hook, which puts the page's
// identity fields back to their defaults whenever the connection record is emptied, from any thread.
//
// The scan is a worker like the transfers and the polling: the GUI thread only starts it and
// keeps its event loop. The scan reaches the page and the panel through gui::call, and its boxes
// wait for the operator as a worker's boxes do. A stop request (closing the main window, or the
// handler going) ends its exchange, connect or pause at once; what it queued for the window does
// nothing once the handler has gone.
//
// While a scan runs, the controls that start link work are disabled: the two side switches, the
// two "Scan Now" buttons and the controls named by setLinkControls (the main window's UPLOAD,
// DOWNLOAD and OPEN TERMINAL). They get back the state they had when the scan ends, whatever its
// end. A press of "Scan Now" while a scan runs is ignored.
#pragma once

#include "app/transfer/axion_scan.hpp"
#include "foundation/lifetime.hpp"
#include "foundation/worker.hpp"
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
#include <utility>
#include <vector>

class axion_ScanHandler {
public:
    // `sleep` replaces the pauses of the scan's requests (tests make them instant); empty: the
    // worker sleeps, a stop cutting the sleep short. GUI thread.
    axion_ScanHandler(interface_InterfaceGui& panel, progs_ProgGui& page, mb_MbClass& mb,
                      std::function<void(std::chrono::milliseconds)> sleep = {});
    // Stops a running scan (the event loop serving it until it has ended).
    ~axion_ScanHandler();
    axion_ScanHandler(const axion_ScanHandler&) = delete;
    axion_ScanHandler& operator=(const axion_ScanHandler&) = delete;

    // The scan of the side whose button raised the event: USB when the last component of
    // `eventWidget` is "btnUsbScan", Ethernet for any other widget. With no event it only empties
    // the connection record. A disabled button scans nothing. Returns once the scan's worker has
    // started. GUI thread.
    void axion_ScanForScrewDriver(const std::optional<std::string>& eventWidget);

    // The widgets, besides the panel's side switches and scan buttons, that start link work and
    // are disabled while a scan runs (asked anew at each scan; empty paths are skipped).
    void setLinkControls(std::function<std::vector<std::string>()> controls) { linkControls_ = std::move(controls); }

    // From the press until the scan's end has been handled on the GUI thread (controls given back).
    bool scanning() const { return scanning_; }
    // How the last scan ended (none before the first, while one runs, or when it ended by an error).
    std::optional<axion_ScanEnd> lastEnd() const { return lastEnd_; }
    axion::Worker& worker() { return worker_; }

private:
    void holdControls();
    void giveBackControls();
    void scanEnded(std::optional<axion_ScanEnd> end);

    interface_InterfaceGui& panel_;
    progs_ProgGui& page_;
    mb_MbClass& mb_;
    std::function<void(std::chrono::milliseconds)> sleep_;
    std::function<std::vector<std::string>()> linkControls_;
    tk::Command cmd_;
    bool scanning_ = false;
    std::optional<axion_ScanEnd> lastEnd_;
    // The controls disabled for the running scan, with the state each had before.
    std::vector<std::pair<std::string, std::string>> held_;
    std::shared_ptr<bool> alive_;
    axion::Lifetime lifetime_;
    // Last: it is stopped and joined before anything it uses goes.
    axion::Worker worker_{"scan"};
};
