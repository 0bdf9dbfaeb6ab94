// The tool's start-up and orderly exit (as app/main.cpp runs them) with a transfer or the
// terminal's polling or a scan running when the main window is closed the way a window manager
// closes it. It must end promptly with status 0 and say nothing.
//   transfer_close_helper silent|answering|polling|sigterm|sigint|scan-tcp|scan-rtu
// silent: the download waits for a controller that never answers; answering: the controller
// answers and the close comes in the middle of the transfer's reads and pauses; polling: the
// terminal is open and polls an answering controller; sigterm, sigint: as polling, but the tool
// gets that signal instead of the close request; scan-tcp, scan-rtu: "Scan Now" waits for a
// controller that never answers, over TCP or over RTU on a pseudo-terminal listed as an FTDI port.
// Standard output gets the moment of the close (steady clock, nanoseconds), so the caller can
// tell how long the program took to end after it.
#include "app/axion_tool.hpp"
#include "app/terminal/terminal_popup.hpp"
#include "app/transfer/axion_connection.hpp"
#include "foundation/worker.hpp"
#include "link/interface_dict.hpp"
#include "support/register_image.hpp"
#include "support/test_controller.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/tk.hpp"

#include "support/wm_close.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    testsupport::TestController ctl;
    testsupport::MakeRegisterImage(testsupport::DefaultStagedConfig()).loadInto(ctl);
    ctl.start();
    if (mode == "silent") ctl.setSilent(true);
    try {
        tk::init();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "close_helper: %s\n", e.what());
        return 2;
    }
    axion_MainWindowOptions o;
    const bool scan = mode == "scan-tcp" || mode == "scan-rtu";
    const std::string pty = ctl.ptyPath();
    o.linkOptions.listPorts = [pty, mode] {
        if (mode != "scan-rtu") return std::vector<platform::SerialPortInfo>{};
        return std::vector<platform::SerialPortInfo>{{pty, "FTDI"}};
    };
    o.linkOptions.tcpTimeout = std::chrono::seconds(60);
    o.linkOptions.serialReadTimeout = std::chrono::seconds(60);
    auto tool = std::make_unique<axion_Tool>(std::move(o));
    axion_MainWindow* win = tool->win.get();
    axion_TransferCommands* transfers = tool->transfers.get();
    tk::update();

    auto& panel = *win->axion_InterfGui;
    if (mode != "scan-rtu") {
        panel.selected->set(interface_ETHERNET);
        panel.activateInterface();
        panel.ethWdgs[interfacedict_ETH_IP_IND]->updateVar->set("127.0.0.1");
        panel.ethWdgs[interfacedict_ETH_PORT_IND]->updateVar->set(ctl.tcpPort());
    }
    // The scan starts from the event loop, as a press of its button does.
    tk::Command scanner = tk::make_void_command([&](const std::vector<std::string>&) {
        win->axion_ScanForScrewDriver(mode == "scan-rtu" ? panel.btnUsbScan : panel.btnEthScan);
    });
    if (scan) {
        ctl.setSilent(true);
        tk::call({"after", 20, scanner.name()});
    } else if (!panel.link().rescanInterface()) {
        return 4;   // connected as a scan leaves the tool
    }
    axion_ConnectedSystemData.update([](axion_ConnectionRecord& r) {
        r.guestPwEnable = 0;
        r.guestPwValue = 0;
    });

    std::size_t closeAfter = mode == "silent" || scan ? 1u : 3u;
    const bool bySignal = mode == "sigterm" || mode == "sigint";
    if (scan) {
    } else if (mode == "polling" || bySignal) {
        tk::call({win->axion_BtnOpen, "invoke"});
        if (!axion_terminal().polling()) return 7;
        closeAfter = ctl.requestCount() + 6;
    } else {
        transfers->axion_DownloadFromUnitPopup();
        if (!transfers->running()) return 5;
    }
    tk::Command closer;
    closer = tk::make_void_command([&](const std::vector<std::string>&) {
        if (ctl.requestCount() < closeAfter)
            tk::call({"after", 20, closer.name()});
        else {
            std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                             std::chrono::steady_clock::now().time_since_epoch())
                                                             .count()));
            std::fflush(stdout);
            if (bySignal)
                kill(getpid(), mode == "sigterm" ? SIGTERM : SIGINT);
            else
                testsupport::close_root_as_a_window_manager_would();
        }
    });
    tk::call({"after", 100, closer.name()});

    gui::run_until_closed();
    // The transfer was stopped, not finished before the close; the polling has ended.
    if (transfers->lastEnd()) return 6;
    if (!axion::Worker::all_done()) return 8;
    closer.reset();
    scanner.reset();
    tool.reset();
    tk::teardown();
    return 0;
}
